#include "tools/json_writer.h"

#include <charconv>

#include "tools/utf.h"

namespace jet_tool {

namespace {

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void AppendEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
  }
}

}  // namespace

// The text between two characters that need escaping is appended in one go.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  size_t plain_from = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (!NeedsEscape(c)) continue;
    out.append(utf8.data() + plain_from, i - plain_from);
    AppendEscape(out, c);
    plain_from = i + 1;
  }
  out.append(utf8.data() + plain_from, utf8.size() - plain_from);
  out.push_back('"');
}

void AppendJsonString(std::string& out, std::u16string_view text) {
  AppendJsonString(out, ToUtf8(text));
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
  AppendUtf8(scratch_, text);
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

void JsonWriter::String(std::u16string_view text) {
  BeforeValue();
  scratch_.clear();
  AppendUtf8(scratch_, text);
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
