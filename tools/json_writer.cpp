#include "tools/json_writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "util/hex.h"
#include "util/utf8.h"

namespace jet_tool {

namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: out += "\\u00"; util::AppendHex(out, std::span(&c, 1));
  }
}

// The first byte from `from` on that needs escaping, or the size of `text`.
// Most text needs none, so eight bytes are looked at together: a word has a
// byte below 0x20, or one equal to '"' or '\\' (a zero after the xor), exactly
// when the matching high-bit test below is not zero.
size_t FirstToEscape(std::string_view text, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const uint64_t quote = word ^ (kOnes * '"');
    const uint64_t backslash = word ^ (kOnes * '\\');
    const uint64_t found = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                           ((backslash - kOnes) & ~backslash);
    if ((found & kHighBits) != 0) break;
  }
  for (; i < text.size(); ++i) {
    if (NeedsEscape(static_cast<unsigned char>(text[i]))) return i;
  }
  return text.size();
}

// Whether any character of `text` needs escaping: four UTF-16 units at a
// time, with the test of FirstToEscape on 16-bit lanes (a unit of 0x8000 or
// more has its high bit set, so it never passes for one below 0x20).
bool AnyToEscape(std::u16string_view text) {
  constexpr uint64_t kOnes = 0x0001000100010001;
  constexpr uint64_t kHighBits = 0x8000800080008000;
  size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const uint64_t quote = word ^ (kOnes * u'"');
    const uint64_t backslash = word ^ (kOnes * u'\\');
    const uint64_t found = ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) |
                           ((backslash - kOnes) & ~backslash);
    if ((found & kHighBits) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < 0x80 && NeedsEscape(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

}  // namespace

// The text between two characters that need escaping is appended in one go.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  size_t plain_from = 0;
  while (true) {
    const size_t i = FirstToEscape(utf8, plain_from);
    out.append(utf8.data() + plain_from, i - plain_from);
    if (i == utf8.size()) break;
    AppendEscape(out, static_cast<unsigned char>(utf8[i]));
    plain_from = i + 1;
  }
  out.push_back('"');
}

void AppendJsonString(std::string& out, std::u16string_view text) {
  AppendJsonString(out, util::ToUtf8(text));
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  out_.push_back('}');
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_.push_back(']');
  first_.pop_back();
}

void JsonWriter::Key(std::string_view utf8) {
  BeforeValue();
  AppendJsonString(out_, utf8);
  out_.push_back(':');
  after_key_ = true;
}

void JsonWriter::Key(std::u16string_view text) {
  scratch_.clear();
  util::AppendUtf8(scratch_, text);
  Key(std::string_view(scratch_));
}

std::string JsonWriter::PrepareKey(std::u16string_view text) {
  std::string json;
  AppendJsonString(json, text);
  json.push_back(':');
  return json;
}

void JsonWriter::PreparedKey(std::string_view json) {
  BeforeValue();
  out_ += json;
  after_key_ = true;
}

void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  AppendJsonString(out_, utf8);
}

// Encoded straight into the output unless the text holds a character to
// escape, which is looked for in the UTF-16, shorter than its UTF-8.
void JsonWriter::String(std::u16string_view text) {
  BeforeValue();
  if (!AnyToEscape(text)) {
    out_.push_back('"');
    util::AppendUtf8(out_, text);
    out_.push_back('"');
    return;
  }
  scratch_.clear();
  util::AppendUtf8(scratch_, text);
  AppendJsonString(out_, scratch_);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out_.append(text, static_cast<size_t>(result.ptr - text));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_ += json;
}

void JsonWriter::EndLine() { out_.push_back('\n'); }

void JsonWriter::Clear() {
  out_.clear();
  first_.clear();
  after_key_ = false;
}

}  // namespace jet_tool
