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
// The prolonged sound mark U+30FC right after a kana is not its table entry:
// Access writes the kana's inline code with the second byte ANDed with 0x87
// (the kana's vowel), one position without extra byte, kana codes 3 and 3.
//
// Japanese (1041 version 0) in Jet 4 is General for ASCII letters, digits,
// space, "-", "_", "~", hiragana, katakana and the prolonged sound mark; a
// kanji takes the two bytes measured for it, as one position. Nothing else
// has been measured under 1041 and is refused.
//
// "General 97" (Jet 3): inline codes then 00; only characters with a simple
// code are accepted (the layout of extra and unprintable codes is not known).
#include <algorithm>
#include <string>
#include <vector>

#include "jet/index_code_tables.h"
#include "jet/index_key.h"
#include "util/utf8.h"

namespace jet {

namespace {

constexpr size_t kMaxKeyChars = 255;
constexpr char16_t kProlongedSoundMark = 0x30FC;

std::string CharName(char16_t c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  bool printable = c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
  return std::string(hex) + (printable ? " '" + util::ToUtf8(std::u16string_view(&c, 1)) + "'" : "");
}

std::string OrderName(JetVersion version, SortOrder order) {
  std::string name = "sort order " + std::to_string(order.lcid) + " version " +
                     std::to_string(order.version);
  return name + (version == JetVersion::kJet3 ? " (Jet 3)" : " (Jet 4)");
}

KeyResult Refuse(std::string why) { return {{}, std::move(why)}; }

void Invert(Bytes& b) {
  for (auto& x : b) x = static_cast<uint8_t>(~x);
}

// Every character with inline codes takes one position in the extra bytes,
// also one coded as several letters: Access writes a single placeholder for
// "Æ" (A, E), "Þ" (T, H) and "ß" (S, S) in testUnicodeCompV2003.mdb.
size_t PositionsOf(const Bytes&) { return 1; }

void Pack2Bit(const std::vector<uint8_t>& codes, Bytes& out) {
  for (size_t i = 0; i < codes.size(); i += 3) {
    uint8_t b = 0x80;
    for (size_t j = 0; j < 3 && i + j < codes.size(); ++j)
      b = static_cast<uint8_t>(b | codes[i + j] << (4 - 2 * j));
    out.push_back(b);
  }
}

class LegacyTextKey {
 public:
  // `japanese`: only the character classes measured under 1041.
  explicit LegacyTextKey(bool japanese) : japanese_(japanese) {}

  std::string Add(char16_t c) {
    if (c >= 0xD800 && c <= 0xDFFF)
      return "surrogate " + CharName(c) + " (characters beyond U+FFFF have no known key)";
    if (c == kProlongedSoundMark && last_kana_) {
      Bytes code = *last_kana_;
      if (code.size() == 2) code[1] &= 0x87;
      main_.insert(main_.end(), code.begin(), code.end());
      AddKanaPosition(3, 3, code);
      return {};
    }
    if (japanese_) {
      if (auto kanji = Japanese1041KanjiCode(c)) {
        main_.push_back(static_cast<uint8_t>(*kanji >> 8));
        main_.push_back(static_cast<uint8_t>(*kanji & 0xFF));
        position_ += 1;
        last_kana_.reset();
        return {};
      }
      if (!IsMeasuredUnder1041(c)) return "no measured key";
    }
    auto code = GeneralLegacyCode(c);
    if (!code) return "no code in the tables this engine carries";
    switch (code->kind) {
      case CharCode::Kind::kSimple:
        main_.insert(main_.end(), code->inline_bytes.begin(), code->inline_bytes.end());
        position_ += PositionsOf(code->inline_bytes);
        last_kana_.reset();
        break;
      case CharCode::Kind::kInternational:
        main_.insert(main_.end(), code->inline_bytes.begin(), code->inline_bytes.end());
        PutExtra(code->extra);
        position_ += PositionsOf(code->inline_bytes);
        last_kana_.reset();
        break;
      case CharCode::Kind::kKana:
        main_.insert(main_.end(), code->inline_bytes.begin(), code->inline_bytes.end());
        if (!code->extra.empty()) PutExtra(code->extra);
        AddKanaPosition(code->small_kana ? 2 : 3, 1, code->inline_bytes);
        break;
      case CharCode::Kind::kUnprintable:
        unprintables_.push_back({position_, code->extra});
        break;
      case CharCode::Kind::kModifier:
        PadExtra(std::max<size_t>(position_, 1));
        extra_.back() = static_cast<uint8_t>(extra_.back() + code->extra.at(0));
        break;
      case CharCode::Kind::kIgnored:
        break;
    }
    return {};
  }

  Bytes Finish() const {
    Bytes key = main_;
    key.push_back(0x01);
    Bytes extra = extra_;
    while (!extra.empty() && extra.back() <= 0x02) extra.pop_back();
    key.insert(key.end(), extra.begin(), extra.end());
    bool kana = !kana_small_.empty();
    if (kana || !unprintables_.empty()) {
      key.push_back(0x01);
      key.push_back(0x01);
    }
    if (kana) {
      std::vector<uint8_t> w4 = kana_small_;
      while (!w4.empty() && w4.back() == 3) w4.pop_back();
      Pack2Bit(w4, key);
      key.push_back(0xFF);
      if (std::any_of(kana_kind_.begin(), kana_kind_.end(), [](uint8_t k) { return k != 1; })) {
        std::vector<uint8_t> w5 = kana_kind_;
        while (!w5.empty() && w5.back() == 1) w5.pop_back();
        Pack2Bit(w5, key);
      }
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
    return key;
  }

 private:
  struct Unprintable {
    size_t position;
    Bytes bytes;
  };

  static bool IsMeasuredUnder1041(char16_t c) {
    bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == ' ' || c == '-' || c == '_' || c == '~';
    bool hiragana = c >= 0x3041 && c <= 0x3096;
    bool katakana = c >= 0x30A1 && c <= 0x30FA;
    return ascii || hiragana || katakana;
  }

  void PadExtra(size_t length) {
    if (extra_.size() < length) extra_.resize(length, 0x02);
  }

  void PutExtra(const Bytes& bytes) {
    PadExtra(position_);
    extra_.resize(position_);
    extra_.insert(extra_.end(), bytes.begin(), bytes.end());
  }

  void AddKanaPosition(uint8_t small_code, uint8_t kind, const Bytes& inline_bytes) {
    kana_small_.push_back(small_code);
    kana_kind_.push_back(kind);
    position_ += 1;
    last_kana_ = inline_bytes;
  }

  bool japanese_;
  Bytes main_;
  Bytes extra_;
  size_t position_ = 0;
  std::vector<Unprintable> unprintables_;
  std::vector<uint8_t> kana_small_;
  std::vector<uint8_t> kana_kind_;
  std::optional<Bytes> last_kana_;
};

std::u16string_view KeyPart(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kMaxKeyChars));
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

KeyResult LegacyKey(std::u16string_view text, bool ascending, JetVersion version,
                    SortOrder order, bool japanese) {
  LegacyTextKey builder(japanese);
  for (char16_t c : KeyPart(text)) {
    std::string why = builder.Add(c);
    if (!why.empty())
      return Refuse("character " + CharName(c) + " under " + OrderName(version, order) + ": " + why);
  }
  Bytes key = builder.Finish();
  if (!ascending) {
    Invert(key);
    key.push_back(0x00);
  }
  return {key, {}};
}

KeyResult General97Key(std::u16string_view text, bool ascending, SortOrder order) {
  Bytes key;
  for (char16_t c : KeyPart(text)) {
    auto code = General97Code(c);
    std::string why;
    if (!code)
      why = "no code in the General 97 table";
    else if (code->kind == CharCode::Kind::kIgnored)
      continue;
    else if (code->kind != CharCode::Kind::kSimple)
      why = "its General 97 code has extra or unprintable bytes, whose key layout is not known";
    if (!why.empty())
      return Refuse("character " + CharName(c) + " under " + OrderName(JetVersion::kJet3, order) +
                    ": " + why);
    key.insert(key.end(), code->inline_bytes.begin(), code->inline_bytes.end());
  }
  key.push_back(0x00);
  if (!ascending) Invert(key);
  return {key, {}};
}

}  // namespace

KeyResult EncodeTextKey(std::u16string_view text, bool ascending, JetVersion version,
                        SortOrder order) {
  if (version == JetVersion::kJet3) {
    if (order.lcid == 1033) return General97Key(text, ascending, order);
  } else if (order.version == 0 && order.lcid == 1033) {
    return LegacyKey(text, ascending, version, order, false);
  } else if (order.version == 0 && order.lcid == 1041) {
    if (!ascending)
      return Refuse("descending text under " + OrderName(version, order) +
                    ": no descending key has been measured");
    return LegacyKey(text, ascending, version, order, true);
  }
  return Refuse("text under " + OrderName(version, order) + ": no code tables for this sort order");
}

}  // namespace jet
