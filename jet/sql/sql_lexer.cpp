/*
 * Turns the statement into code points first and then cuts those into tokens, so that positions
 * count characters while text is still copied out in UTF-16 units. Run skips spaces and calls
 * Next, which picks a token form from the first character and hands over to a scanner for that
 * form. The scanners share pos_, and each leaves it just past its token before Make copies the
 * spelling. The list ends with a kEnd token, which the parser needs as a stop.
 */
#include "jet/sql/sql_lexer.h"

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "util/utf16.h"

namespace jet::sql {
namespace {

bool IsSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\u3000';
}

bool IsAsciiNameCharacter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
         c == U'_';
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The statement as code points, each with its offset in code units, so that
// positions count characters and a surrogate pair is one character.
struct CodePoints {
  std::vector<char32_t> chars;
  std::vector<size_t> unit_offsets;  // one more than chars: the end
};

// An "a", a surrogate pair and a "b" give three chars and the offsets 0, 1, 3, 4. A surrogate
// without its partner is kept as a char of its own, which Next then refuses outside quotes,
// brackets and dates because IsNameCharacter rejects it.
CodePoints Decode(std::u16string_view s) {
  CodePoints out;
  for (size_t i = 0; i < s.size(); ++i) {
    out.unit_offsets.push_back(i);
    const char16_t c = s[i];
    if (util::IsHighSurrogate(c) && i + 1 < s.size() && util::IsLowSurrogate(s[i + 1])) {
      out.chars.push_back(util::CombineSurrogates(c, s[i + 1]));
      ++i;
    } else {
      out.chars.push_back(c);
    }
  }
  // This end offset lets Slice take chars.size() as its upper bound.
  out.unit_offsets.push_back(s.size());
  return out;
}

class Lexer {
 public:
  // source_ is only a view, so the caller's text must outlive the lexer; the tokens hold their own
  // copies.
  explicit Lexer(std::u16string_view s) : source_(s), cp_(Decode(s)) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      while (pos_ < cp_.chars.size() && IsSpace(cp_.chars[pos_])) ++pos_;
      if (pos_ == cp_.chars.size()) break;
      tokens.push_back(Next());
    }
    Token end;
    end.position = cp_.chars.size();
    tokens.push_back(end);
    return tokens;
  }

 private:
  // Gives 0 past the end, so looking one character ahead needs no bounds check. A loop that runs
  // until some closing character must still test pos_ itself, since 0 would never match it.
  char32_t At(size_t i) const { return i < cp_.chars.size() ? cp_.chars[i] : 0; }

  std::u16string Slice(size_t from, size_t to) const {
    const size_t a = cp_.unit_offsets[from], b = cp_.unit_offsets[to];
    return std::u16string(source_.substr(a, b - a));
  }

  // Call it only once pos_ is past the token: the spelling runs from start to pos_, including the
  // quotes or brackets that text leaves out.
  Token Make(Token::Kind kind, size_t start, std::u16string text) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.spelling = Slice(start, pos_);
    t.position = start;
    return t;
  }

  Token Next() {
    const size_t start = pos_;
    const char32_t c = At(pos_);
    // Digits are tested before names because they are name characters too: "12ab" becomes the
    // number 12 and the name ab. A "." with no digit after it falls through to the symbols.
    if (IsDigit(c) || (c == U'.' && IsDigit(At(pos_ + 1)))) return Number(start);
    if (IsAsciiNameCharacter(c) || IsNameCharacter(c)) {
      while (pos_ < cp_.chars.size() &&
             (IsAsciiNameCharacter(At(pos_)) || IsNameCharacter(At(pos_))))
        ++pos_;
      return Make(Token::Kind::kName, start, Slice(start, pos_));
    }
    switch (c) {
      case U'[': return Bracketed(start);
      case U'\'':
      case U'"': return Quoted(start, c);
      case U'#': return Date(start);
      case U'<':
        // The longer symbol wins, but only when its characters touch: "< >" is two symbols.
        ++pos_;
        if (At(pos_) == U'>' || At(pos_) == U'=') ++pos_;
        return Make(Token::Kind::kSymbol, start, Slice(start, pos_));
      case U'>':
        ++pos_;
        if (At(pos_) == U'=') ++pos_;
        return Make(Token::Kind::kSymbol, start, Slice(start, pos_));
      case U'(':
      case U')':
      case U',':
      case U';':
      case U'*':
      case U'=':
      case U'+':
      case U'-':
      case U'.': ++pos_; return Make(Token::Kind::kSymbol, start, Slice(start, pos_));
      default: break;
    }
    ++pos_;
    ThrowSyntax(start, "unexpected character \"" + ToUtf8(Slice(start, pos_)) + "\"");
  }

  // Takes one point at most, so "1.2.3" gives 1.2 and .3. There is no exponent form: "1E3" gives 1
  // and the name E3.
  Token Number(size_t start) {
    while (IsDigit(At(pos_))) ++pos_;
    if (At(pos_) == U'.') {
      ++pos_;
      while (IsDigit(At(pos_))) ++pos_;
    }
    return Make(Token::Kind::kNumber, start, Slice(start, pos_));
  }

  Token Bracketed(size_t start) {
    ++pos_;
    const size_t body = pos_;
    while (pos_ < cp_.chars.size() && At(pos_) != U']') ++pos_;
    if (pos_ == cp_.chars.size()) ThrowSyntax(start, "unterminated name: no \"]\" after \"[\"");
    std::u16string name = Slice(body, pos_);
    ++pos_;
    if (name.empty()) ThrowSyntax(start, "empty name \"[]\"");
    return Make(Token::Kind::kQuotedName, start, std::move(name));
  }

  Token Quoted(size_t start, char32_t quote) {
    ++pos_;
    std::u16string text;
    for (;;) {
      if (pos_ == cp_.chars.size()) ThrowSyntax(start, "unterminated text: no closing quote");
      if (At(pos_) == quote) {
        // In 'it''s' the second quote is followed by another, so one is kept and the text is it's.
        // At the end of the statement At gives 0, so a last quote closes the text.
        if (At(pos_ + 1) != quote) break;
        ++pos_;  // a doubled quote stands for one
      }
      text += Slice(pos_, pos_ + 1);
      ++pos_;
    }
    ++pos_;
    return Make(Token::Kind::kText, start, std::move(text));
  }

  // The body is not checked here and may be empty; the parser passes it to ParseDateLiteral.
  Token Date(size_t start) {
    ++pos_;
    const size_t body = pos_;
    while (pos_ < cp_.chars.size() && At(pos_) != U'#') ++pos_;
    if (pos_ == cp_.chars.size()) ThrowSyntax(start, "unterminated date: no \"#\" after \"#\"");
    std::u16string text = Slice(body, pos_);
    ++pos_;
    return Make(Token::Kind::kDate, start, std::move(text));
  }

  std::u16string_view source_;
  CodePoints cp_;
  size_t pos_ = 0;
};

}  // namespace

// Works by exclusion: a character not ruled out below counts as part of a name. The ideographic
// space falls in the 0x3000 block and so ends a name, as Run expects.
bool IsNameCharacter(char32_t c) {
  if (c < 0x80) return false;                                 // ASCII: handled by the caller
  if (c <= 0x9F) return false;                                // C1 controls
  if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;  // Latin-1 signs, but ª µ º
  if (c == 0xD7 || c == 0xF7) return false;                   // × ÷
  if (c >= 0x2000 && c <= 0x206F) return false;               // general punctuation and spaces
  if (c >= 0x3000 && c <= 0x303F) {                           // CJK symbols and punctuation
    return c == 0x3005 || c == 0x3006 || c == 0x3007 || (c >= 0x3031 && c <= 0x3035) ||
           c == 0x303B || c == 0x303C;  // 々 〆 〇 and the repeat marks
  }
  if (c == 0x30A0 || c == 0x30FB) return false;  // ゠ ・
  if (c >= 0xFE30 && c <= 0xFE6F) return false;  // vertical and small punctuation forms
  if (c == 0xFEFF) return false;                 // zero-width no-break space
  if (c >= 0xFF00 && c <= 0xFF65) {              // full-width ASCII, half-width ｡｢｣､･
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
           (c >= 0xFF41 && c <= 0xFF5A) || c == 0xFF3F;  // ０-９ Ａ-Ｚ ａ-ｚ ＿
  }
  if (c >= 0xFFE0 && c <= 0xFFEF) return false;  // full-width signs ￠ ￡ ￥ ...
  if (c >= 0xFFF0 && c <= 0xFFFF) return false;  // specials, U+FFFD included
  if (util::IsHighSurrogate(c) || util::IsLowSurrogate(c)) return false;  // an unpaired one
  return true;
}

std::vector<Token> Tokenize(std::u16string_view statement) { return Lexer(statement).Run(); }

void ThrowSyntax(size_t position, const std::string& what) {
  throw Error(ErrorKind::kSyntax,
              "syntax error at position " + std::to_string(position) + ": " + what);
}

}  // namespace jet::sql
