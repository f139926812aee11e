// Text keys. The "General legacy" layout (Jet 4, LCID 1033 version 0):
//
//   inline codes, 01, extra bytes (one per position, 02 where a position has
//   none, trailing 00..02 dropped), then when the text has kana or
//   unprintable characters 01 01, then for kana
//   W4 FF W5 02 W6 FF W7, then FF if unprintables follow, then for
//   unprintables 01 and for each one 0x8000 | (7 + 4 * position) as a
//   big-endian u16, 06 and its bytes; last 00.
//
//   W4: a 2-bit code per kana position, 2 for a small kana, else 3; trailing
//       3s dropped; packed three to a byte as 0x80 | c1 << 4 | c2 << 2 | c3.
//   W5: kana kind per kana position, 1 for a kana, 3 for a prolonged sound
//       mark; written (packed as W4, trailing 1s dropped) only when some code
//       is not 1.
//   W6, W7: one 0x80 byte per started group of 7 kana positions.
//
// The prolonged sound marks U+30FC and U+FF70 right after a kana are not
// their table entries: Access writes the kana's inline code with the second
// byte ANDed with 0x87 (the kana's vowel), one position without extra byte,
// the kana's size code and kana kind 3. The half-width voiced and semi-voiced
// marks add to the extra byte of the half-width katakana before them; under
// 1041 the ideographic iteration mark repeats the kanji before it. Which
// kana classes real keys show in these contexts is in
// jet/data/text_key_rules.md; every other context is refused.
//
// Japanese (1041 version 0) in Jet 4 is General for the characters real keys
// show (ASCII letters and digits, some punctuation, U+0003, kana and the
// marks above); a kanji with a two-byte ja-JP sort weight takes that weight
// less 0x4300, as one position. Anything else is refused under 1041.
//
// "General 97" (Jet 3): inline codes, then the accents' extra codes packed in
// nibbles (see General97Key). Japanese in Jet 3: see Japanese97Key.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "jet/base/code_page_tables.h"
#include "jet/index/index_code_tables.h"
#include "jet/index/index_key.h"
#include "util/utf8.h"

namespace jet {

namespace {

constexpr size_t kMaxKeyChars = 255;
constexpr char16_t kProlongedSoundMark = 0x30FC;
constexpr char16_t kHalfWidthProlongedSoundMark = 0xFF70;
constexpr char16_t kIterationMark = 0x3005;  // 々
// A kanji's key bytes under Japanese (1041) are its ja-JP sort weight less
// this (Jet 4), as every kanji key Access wrote shows.
constexpr uint16_t kJet4KanjiOffset = 0x4300;
constexpr uint16_t kJet3KanjiOffset = 0x4400;
// The group bytes W6 and W7 are shown for up to 9 kana positions (one byte
// up to 7, two for 8 and 9); "one byte per started group of 7" is the only
// rule those keys allow that also covers 10..14, so the encoder stops there.
constexpr size_t kMaxKanaPositions = 14;

std::string CharName(char16_t c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  bool printable = c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
  return std::string(hex) +
         (printable ? " '" + util::ToUtf8(std::u16string_view(&c, 1)) + "'" : "");
}

std::string OrderName(JetVersion version, SortOrder order) {
  std::string name =
      "sort order " + std::to_string(order.lcid) + " version " + std::to_string(order.version);
  return name + (version == JetVersion::kJet3 ? " (Jet 3)" : " (Jet 4)");
}

// Inverts the bytes of `key` from `from` on: a descending key.
void InvertFrom(Bytes& key, size_t from) {
  for (size_t i = from; i < key.size(); ++i) key[i] = static_cast<uint8_t>(~key[i]);
}

// Appends a code's few bytes: a byte at a time beats a range insert for
// entries of one to four bytes, and text keys append one per character.
void Put(Bytes& out, const CodeBytes& code) {
  for (uint8_t b : code) out.push_back(b);
}

// Packs 2-bit codes three to a byte, 0x80 | c1 << 4 | c2 << 2 | c3, leaving
// out the codes equal to `trailing` at the end.
void Pack2Bit(const std::vector<uint8_t>& codes, uint8_t trailing, Bytes& out) {
  size_t count = codes.size();
  while (count > 0 && codes[count - 1] == trailing) --count;
  for (size_t i = 0; i < count; i += 3) {
    uint8_t b = 0x80;
    for (size_t j = 0; j < 3 && i + j < count; ++j)
      b = static_cast<uint8_t>(b | codes[i + j] << (4 - 2 * j));
    out.push_back(b);
  }
}

// Where a kana stands among the classes real keys show before a prolonged
// sound mark (jet/data/text_key_rules.md says which classes and why).
enum class KanaClass : uint8_t { kNone, kFullWidthKatakana, kHalfWidthKatakana, kHiragana };

KanaClass KanaClassOf(char16_t c) {
  if (c >= 0x30A1 && c <= 0x30FA) return KanaClass::kFullWidthKatakana;
  if (c >= 0xFF66 && c <= 0xFF9D) return KanaClass::kHalfWidthKatakana;
  if (c >= 0x3041 && c <= 0x3096) return KanaClass::kHiragana;
  return KanaClass::kNone;
}

// One builder serves every key a thread encodes (see LegacyKey): Reset
// keeps the capacity of its buffers, so that a key costs no allocation.
class LegacyTextKey {
 public:
  // `japanese`: only the character classes measured under 1041.
  void Reset(bool japanese) {
    japanese_ = japanese;
    main_.clear();
    extra_.clear();
    position_ = 0;
    unprintables_.clear();
    kana_small_.clear();
    kana_kind_.clear();
    ForgetKana();
    kanji_.reset();
    kanji_before_.reset();
    previous_ = 0;
    at_start_ = true;
  }

  std::string Add(char16_t c) {
    kanji_before_ = kanji_;
    kanji_.reset();
    std::string why = AddChar(c);
    previous_ = c;
    at_start_ = false;
    return why;
  }

  // Refused when the kana section would need more group bytes than any real
  // key shows (see kMaxKanaPositions).
  std::string CheckLength() const {
    if (kana_small_.size() <= kMaxKanaPositions) return {};
    return std::to_string(kana_small_.size()) + " kana positions: no real key shows more than " +
           std::to_string(kMaxKanaPositions) + " (the group bytes of the kana section are shown " +
           "for up to two groups of 7)";
  }

 private:
  std::string Context() const {
    if (at_start_) return "at the start of the text";
    return "after " + CharName(previous_);
  }

  // A prolonged sound mark takes the code of the kana before it with the
  // second byte ANDed with 0x87 (the kana's vowel), no extra byte, and keeps
  // that kana's size code; its kana kind is 3. Real keys show "ー" after
  // full-width katakana, full-size and small, of all five vowel rows, and
  // "ｰ" after half-width katakana, full-size and small.
  std::string AddProlongedMark(char16_t c) {
    const KanaClass wanted =
        c == kProlongedSoundMark ? KanaClass::kFullWidthKatakana : KanaClass::kHalfWidthKatakana;
    const uint8_t vowel = last_kana_ ? static_cast<uint8_t>((*last_kana_)[1] & 0x87) : 0;
    if (last_kana_ && last_class_ == wanted && !last_prolonged_ && IsVowel(vowel)) {
      CodeBytes code = *last_kana_;
      code[1] = vowel;
      Put(main_, code);
      AddKanaPosition(last_small_ ? 2 : 3, 3, code);
      last_prolonged_ = true;
      return {};
    }
    const char* what = last_prolonged_                       ? ", another prolonged sound mark"
                       : last_kana_ && last_class_ != wanted ? ", a kana of another class"
                       : last_kana_                          ? ", a kana without a vowel"
                       : at_start_                           ? ""
                                                             : ", which is not a kana";
    return "prolonged sound mark " + Context() + what +
           ": no real key shows this context (real keys show U+30FC after a full-width "
           "katakana and U+FF70 after a half-width one, each of a vowel row)";
  }

  std::string AddChar(char16_t c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      return "surrogate " + CharName(c) + " (characters beyond U+FFFF have no known key)";
    if (c == kProlongedSoundMark || c == kHalfWidthProlongedSoundMark) return AddProlongedMark(c);
    if (c == kIterationMark && japanese_ && kanji_before_) {
      // Under 1041 Access writes the code of the kanji before it, with the
      // extra byte 05 at its own position (寿々木商店株式会社).
      main_.push_back(static_cast<uint8_t>(*kanji_before_ >> 8));
      main_.push_back(static_cast<uint8_t>(*kanji_before_ & 0xFF));
      PutExtra(CodeBytes{0x05});
      position_ += 1;
      ForgetKana();
      return {};
    }
    if (IsContextCopyingMark(c))
      return Context() + ": its published code is that of a preceding \"A\", the shape of an " +
             "entry whose key depends on the character before it, and no real key shows it";
    if (IsSoundMark(c)) {
      // Real keys show the half-width voiced mark as its table's modifier on
      // the half-width katakana before it, which stays the kana a following
      // prolonged mark takes its vowel from.
      const bool half_width = c == 0xFF9E || c == 0xFF9F;
      if (!half_width || !last_kana_ || last_class_ != KanaClass::kHalfWidthKatakana ||
          last_prolonged_ || last_voiced_)
        return "sound mark " + Context() + ": no real key shows a voiced or semi-voiced " +
               "sound mark but a half-width one right after a half-width katakana";
      extra_.resize(std::max(extra_.size(), position_), 0x02);
      extra_[position_ - 1] = static_cast<uint8_t>(extra_[position_ - 1] + (c == 0xFF9E ? 1 : 2));
      last_voiced_ = true;
      return {};
    }
    if (japanese_) {
      if (auto weight = JaJpKanjiWeight(c)) {
        const uint16_t code = static_cast<uint16_t>(*weight - kJet4KanjiOffset);
        main_.push_back(static_cast<uint8_t>(code >> 8));
        main_.push_back(static_cast<uint8_t>(code & 0xFF));
        position_ += 1;
        ForgetKana();
        kanji_ = code;
        return {};
      }
      if (IsKanji(c)) return "a kanji without a two-byte ja-JP sort weight: no key for it is known";
      if (!IsMeasuredUnder1041(c)) return "no measured key";
    }
    auto code = GeneralLegacyCode(c);
    if (!code) return "no code in the tables this engine carries";
    switch (code->kind) {
      case CharCode::Kind::kSimple:
        Put(main_, code->inline_bytes);
        // One position in the extra bytes, also for a character coded as
        // several letters: Access writes a single placeholder for "Æ" (A, E),
        // "Þ" (T, H) and "ß" (S, S) in testUnicodeCompV2003.mdb.
        position_ += 1;
        ForgetKana();
        break;
      case CharCode::Kind::kInternational:
        Put(main_, code->inline_bytes);
        PutExtra(code->extra);
        position_ += 1;
        ForgetKana();
        break;
      case CharCode::Kind::kKana:
        Put(main_, code->inline_bytes);
        if (!code->extra.empty()) PutExtra(code->extra);
        AddKanaPosition(code->small_kana ? 2 : 3, 1, code->inline_bytes);
        last_small_ = code->small_kana;
        last_class_ = KanaClassOf(c);
        last_prolonged_ = false;
        last_voiced_ = false;
        break;
      case CharCode::Kind::kUnprintable:
        unprintables_.push_back({position_, code->extra});
        ForgetKana();
        break;
      case CharCode::Kind::kModifier:
        PadExtra(std::max<size_t>(position_, 1));
        extra_.back() = static_cast<uint8_t>(extra_.back() + code->extra.at(0));
        ForgetKana();
        break;
      case CharCode::Kind::kIgnored: ForgetKana(); break;
    }
    return {};
  }

 public:
  // Appends the key to `key`.
  void Finish(Bytes& key) const {
    key.insert(key.end(), main_.begin(), main_.end());
    key.push_back(0x01);
    size_t extra_size = extra_.size();
    while (extra_size > 0 && extra_[extra_size - 1] <= 0x02) --extra_size;
    key.insert(key.end(), extra_.begin(), extra_.begin() + static_cast<ptrdiff_t>(extra_size));
    bool kana = !kana_small_.empty();
    if (kana || !unprintables_.empty()) {
      key.push_back(0x01);
      key.push_back(0x01);
    }
    if (kana) {
      Pack2Bit(kana_small_, 3, key);
      key.push_back(0xFF);
      if (std::any_of(kana_kind_.begin(), kana_kind_.end(), [](uint8_t k) { return k != 1; }))
        Pack2Bit(kana_kind_, 1, key);
      key.push_back(0x02);
      size_t groups = (kana_small_.size() + 6) / 7;
      key.insert(key.end(), groups, 0x80);
      key.push_back(0xFF);
      key.insert(key.end(), groups, 0x80);
      if (!unprintables_.empty()) key.push_back(0xFF);
    }
    if (!unprintables_.empty()) {
      key.push_back(0x01);
      for (const auto& u : unprintables_) {
        uint16_t p = static_cast<uint16_t>(0x8000 | (7 + 4 * u.position));
        key.push_back(static_cast<uint8_t>(p >> 8));
        key.push_back(static_cast<uint8_t>(p & 0xFF));
        key.push_back(0x06);
        key.insert(key.end(), u.bytes.begin(), u.bytes.end());
      }
    }
    key.push_back(0x00);
  }

 private:
  struct Unprintable {
    size_t position;
    CodeBytes bytes;
  };

  // Entries of the published table that copy the code of "A" (0x4A), as the
  // prolonged sound marks' do although Access writes the previous kana's
  // vowel for them: the kana and ideographic repeat marks, and the Arabic
  // shadda (which doubles the letter before it).
  static bool IsContextCopyingMark(char16_t c) {
    if (c < 0x0651) return false;  // below the lowest of them: most characters, quickly
    constexpr char16_t kMarks[] = {0x309D, 0x309E, 0x30FD, 0x30FE, 0x3005,
                                   0x3031, 0x3032, 0x0651, 0xFE7C, 0xFE7D};
    return std::find(std::begin(kMarks), std::end(kMarks), c) != std::end(kMarks);
  }

  // The vowel of a kana code ANDed with 0x87: a 02, i 03, u 04, e 05, o 06.
  // ン (7F80) has none.
  static bool IsVowel(uint8_t vowel) { return vowel >= 0x02 && vowel <= 0x06; }

  // The blocks of CJK ideographs in the Basic Multilingual Plane.
  static bool IsKanji(char16_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF);
  }

  // Voiced and semi-voiced sound marks: combining, spacing and half-width.
  static bool IsSoundMark(char16_t c) {
    return (c >= 0x3099 && c <= 0x309C) || c == 0xFF9E || c == 0xFF9F;
  }

  void ForgetKana() {
    last_kana_.reset();
    last_small_ = false;
    last_class_ = KanaClass::kNone;
    last_prolonged_ = false;
    last_voiced_ = false;
  }

  // The characters real 1041 keys show with General's codes (besides kanji,
  // the prolonged sound marks and the half-width sound marks): ASCII letters
  // and digits; space and - _ ~ . ( ) { }; U+0003, shown by the name
  // "\x03DirData" in MSysAccessStorage of a real 1041 database; hiragana,
  // full-width katakana and the middle dot; half-width katakana.
  static bool IsMeasuredUnder1041(char16_t c) {
    bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == ' ' || c == '-' || c == '_' || c == '~' || c == '.' || c == '(' || c == ')' ||
                 c == '{' || c == '}' || c == 0x0003;
    return ascii || KanaClassOf(c) != KanaClass::kNone || c == 0x30FB;
  }

  void PadExtra(size_t length) {
    if (extra_.size() < length) extra_.resize(length, 0x02);
  }

  void PutExtra(const CodeBytes& bytes) {
    PadExtra(position_);
    extra_.resize(position_);
    extra_.insert(extra_.end(), bytes.begin(), bytes.end());
  }

  void AddKanaPosition(uint8_t small_code, uint8_t kind, const CodeBytes& inline_bytes) {
    kana_small_.push_back(small_code);
    kana_kind_.push_back(kind);
    position_ += 1;
    last_kana_ = inline_bytes;
  }

  bool japanese_ = false;
  Bytes main_;
  Bytes extra_;
  size_t position_ = 0;
  std::vector<Unprintable> unprintables_;
  std::vector<uint8_t> kana_small_;
  std::vector<uint8_t> kana_kind_;
  std::optional<CodeBytes> last_kana_;       // inline code of the kana just before, if any
  bool last_small_ = false;                  // ... which is a small kana
  KanaClass last_class_ = KanaClass::kNone;  // ... of this class
  bool last_prolonged_ = false;              // the character just before is a prolonged mark
  bool last_voiced_ = false;                 // ... or a half-width sound mark
  std::optional<uint16_t> kanji_;            // the key code of this character, a kanji
  std::optional<uint16_t> kanji_before_;     // ... of the character before, a kanji
  char16_t previous_ = 0;
  bool at_start_ = true;
};

std::u16string_view KeyPart(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kMaxKeyChars));
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

std::string LegacyKey(std::u16string_view text, bool ascending, JetVersion version, SortOrder order,
                      bool japanese, Bytes& key) {
  thread_local LegacyTextKey builder;
  builder.Reset(japanese);
  for (char16_t c : KeyPart(text)) {
    std::string why = builder.Add(c);
    if (!why.empty())
      return "character " + CharName(c) + " under " + OrderName(version, order) + ": " + why;
  }
  if (std::string why = builder.CheckLength(); !why.empty())
    return "text under " + OrderName(version, order) + ": " + why;
  const size_t start = key.size();
  builder.Finish(key);
  if (!ascending) {
    InvertFrom(key, start);
    key.push_back(0x00);
  }
  return {};
}

// The byte of `c` in code page 1252, the only code page real Jet 3 keys have
// been seen in; nothing for a character it lacks. U+FFFD stands for any byte
// 1252 leaves undefined, and those all have one General 97 code.
std::optional<uint8_t> Cp1252Byte(char16_t c) {
  const CodePageTable* table = FindCodePageTable(1252);
  if (!table) return std::nullopt;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (table->Single(static_cast<uint8_t>(b)) == c) return static_cast<uint8_t>(b);
  return std::nullopt;
}

// Simple General 97 codes that real keys show taking no extra-code position
// before an accented letter (testIndexCodesV1997.mdb): dashes, the no-break
// space, quotes, "Ž", "€" and the other punctuation of 0x80..0x9F, "Œ".
bool ShownWithoutPosition(const CodeBytes& inline_bytes) {
  if (inline_bytes.size() == 2) return inline_bytes[0] == 0x72 && inline_bytes[1] == 0x66;
  if (inline_bytes.size() != 1) return false;
  const uint8_t b = inline_bytes[0];
  return b == 0x10 || b == 0x11 || b == 0x13 || b == 0x18 || b == 0x1E || (b >= 0x32 && b <= 0x3A);
}

// General 97 (Jet 3): the inline codes, then the extra codes as 4-bit
// nibbles: a 0, one per letter (2 for none; the accent's code for an accented
// letter), trailing 2s dropped, a closing 0, padded with 0 to a whole byte.
// Without accents that is the single byte 00. Letters are the table's G and I
// characters; the simple characters real keys show before an accent take no
// position, and any other simple character there is refused.
std::string General97Key(std::u16string_view text, bool ascending, SortOrder order,
                         uint16_t code_page, Bytes& key) {
  const size_t start = key.size();
  std::vector<uint8_t> codes;
  struct Unsettled {
    char16_t c;
    size_t codes_before;
  };
  std::vector<Unsettled> unsettled;  // simple characters not shown either way
  auto refuse = [&](char16_t c, const std::string& why) {
    return "character " + CharName(c) + " under " + OrderName(JetVersion::kJet3, order) + ": " +
           why;
  };
  for (char16_t c : KeyPart(text)) {
    std::optional<uint8_t> byte;
    if (c < 0x80)
      byte = static_cast<uint8_t>(c);
    else if (code_page == 1252)
      byte = Cp1252Byte(c);
    if (!byte)
      return refuse(c, code_page == 1252 ? "not a character of code page 1252"
                                         : "no real Jet 3 key shows a character beyond ASCII in "
                                           "code page " +
                                               std::to_string(code_page));
    auto code = General97Code(*byte);
    if (!code) return refuse(c, "no code in the General 97 table");
    switch (code->kind) {
      case CharCode::Kind::kIgnored: continue;
      case CharCode::Kind::kInternational:
        if (code->extra.size() != 1 || code->extra[0] > 0x0F)
          return refuse(c, "its General 97 extra code does not fit the 4 bits real keys show");
        codes.push_back(code->extra[0]);
        break;
      case CharCode::Kind::kSimple:
        // The table's G (significant) letters are read as simple codes too.
        if (General97Significant(*byte))
          codes.push_back(0x02);
        else if (!ShownWithoutPosition(code->inline_bytes))
          unsettled.push_back({c, codes.size()});
        break;
      default:
        return refuse(c,
                      "its General 97 code has unprintable bytes, whose key layout is not known");
    }
    key.insert(key.end(), code->inline_bytes.begin(), code->inline_bytes.end());
  }
  while (!codes.empty() && codes.back() == 0x02) codes.pop_back();
  for (const Unsettled& u : unsettled)
    if (u.codes_before < codes.size())
      return refuse(u.c,
                    "before an accented letter: no real Jet 3 key shows whether it takes an "
                    "extra-code position there");
  std::vector<uint8_t> nibbles{0};
  nibbles.insert(nibbles.end(), codes.begin(), codes.end());
  nibbles.push_back(0);
  if (nibbles.size() % 2) nibbles.push_back(0);
  for (size_t i = 0; i < nibbles.size(); i += 2)
    key.push_back(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  if (!ascending) InvertFrom(key, start);
  return {};
}

// Japanese (1041) in Jet 3: the text's ja-JP sort weights, two bytes a
// character, then 01 01 01 01 00 (the empty separators of the diacritic,
// case and special weights: keys are case-insensitive). Real Jet 3 keys show
// it for ASCII letters, which take their weight as it is; a kanji takes its
// weight less 0x4400 in the wider measurement behind the vectors. Anything
// else (digits, whose Jet 3 weights differ from Windows' today, kana,
// punctuation, space inside the text) is refused.
std::string Japanese97Key(std::u16string_view text, bool ascending, SortOrder order, Bytes& key) {
  if (!ascending)
    return "descending text under " + OrderName(JetVersion::kJet3, order) +
           ": no descending key has been measured";
  for (char16_t c : KeyPart(text)) {
    std::optional<uint16_t> weight = JaJpLetterWeight(c);
    if (!weight) {
      weight = JaJpKanjiWeight(c);
      if (weight) *weight = static_cast<uint16_t>(*weight - kJet3KanjiOffset);
    }
    if (!weight)
      return "character " + CharName(c) + " under " + OrderName(JetVersion::kJet3, order) +
             ": real Jet 3 keys under 1041 show only ASCII letters and kanji";
    key.push_back(static_cast<uint8_t>(*weight >> 8));
    key.push_back(static_cast<uint8_t>(*weight & 0xFF));
  }
  key.insert(key.end(), {0x01, 0x01, 0x01, 0x01, 0x00});
  return {};
}

}  // namespace

std::string AppendTextKey(std::u16string_view text, bool ascending, JetVersion version,
                          SortOrder order, uint16_t code_page, Bytes& key) {
  const size_t start = key.size();
  std::string refusal;
  if (version == JetVersion::kJet3 && order.lcid == 1033) {
    refusal = General97Key(text, ascending, order, code_page, key);
  } else if (version == JetVersion::kJet3 && order.lcid == 1041 && order.version == 0) {
    refusal = Japanese97Key(text, ascending, order, key);
  } else if (version != JetVersion::kJet3 && order.version == 0 && order.lcid == 1033) {
    refusal = LegacyKey(text, ascending, version, order, false, key);
  } else if (version != JetVersion::kJet3 && order.version == 0 && order.lcid == 1041) {
    refusal = ascending ? LegacyKey(text, ascending, version, order, true, key)
                        : "descending text under " + OrderName(version, order) +
                              ": no descending key has been measured";
  } else {
    refusal = "text under " + OrderName(version, order) + ": no code tables for this sort order";
  }
  if (!refusal.empty()) key.resize(start);
  return refusal;
}

KeyResult EncodeTextKey(std::u16string_view text, bool ascending, JetVersion version,
                        SortOrder order, uint16_t code_page) {
  KeyResult result;
  result.refusal = AppendTextKey(text, ascending, version, order, code_page, result.key);
  return result;
}

}  // namespace jet
