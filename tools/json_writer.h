// A small streaming JSON writer: values are appended to a string in the order
// they are given, with commas and quoting handled here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet_tool {

// Appends `utf8` as a JSON string literal: quotes, backslashes and control
// characters escaped, everything else (non-ASCII included) as is.
void AppendJsonString(std::string& out, std::string_view utf8);
void AppendJsonString(std::string& out, std::u16string_view text);

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();

  // Inside an object: the key of the value that follows.
  void Key(std::string_view utf8);
  void Key(std::u16string_view text);
  // A key escaped once by PrepareKey, for keys written on every row.
  static std::string PrepareKey(std::u16string_view text);
  void PreparedKey(std::string_view json);

  void String(std::string_view utf8);
  void String(std::u16string_view text);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  // Text that is already valid JSON (a number as formatted elsewhere).
  void Raw(std::string_view json);

  // Ends a line of top-level values: the shell prints one value per line,
  // many lines at a time.
  void EndLine();

  const std::string& text() const { return out_; }
  void Clear();

 private:
  void BeforeValue();

  std::string out_;
  std::vector<bool> first_;  // one per open object or array: nothing written yet
  bool after_key_ = false;
  std::string scratch_;  // UTF-8 of the UTF-16 text being written, kept for its capacity
};

}  // namespace jet_tool
