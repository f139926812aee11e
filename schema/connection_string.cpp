/*
 * Writes and reads the semicolon-separated key=value strings that open a Jet database.
 * ComposeConnectionString joins the pairs and quotes the password where a bare one could read back
 * differently. ParseConnectionString goes the other way: PairReader cuts the text into pairs from
 * left to right, its methods sharing one position, and the known keys are then sorted into
 * settings. Text that breaks the grammar or uses other keys ends in Refuse, which throws.
 */
#include "schema/connection_string.h"

#include <utility>
#include <vector>

#include "schema/ascii_case.h"
#include "schema/error.h"
#include "util/utf8.h"

namespace schema {
namespace {

constexpr std::u16string_view kProviderKey = u"Provider";
constexpr std::u16string_view kDataSourceKey = u"Data Source";
constexpr std::u16string_view kPasswordKey = u"Jet OLEDB:Database Password";

bool IsWhiteSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view TrimSpaces(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

std::u16string_view TrimWhiteSpace(std::u16string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool NeedsQuotes(std::u16string_view value) {
  // An empty value is written bare, since nothing between "=" and ";" reads back as an empty
  // value.
  if (value.empty()) return false;
  // A bare value loses its surrounding white space, and one that begins with
  // "=" would be read as an "==" inside the key.
  if (IsWhiteSpace(value.front()) || IsWhiteSpace(value.back()) || value.front() == u'=')
    return true;
  // A ";" would end a bare value early, and a leading quote would open a quoted one.
  return value.find_first_of(u";\"'") != std::u16string_view::npos;
}

std::u16string Quoted(std::u16string_view value) {
  std::u16string out = u"\"";
  for (char16_t c : value) {
    // A double quote inside is doubled: a"b becomes "a""b", which ReadQuotedValue turns back into
    // a"b.
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
  return out;
}

[[noreturn]] void Refuse(const std::string& what) {
  throw DatabaseError("connection string: " + what);
}

// Reads the pairs of an OLE DB connection string, in order.
class PairReader {
 public:
  explicit PairReader(std::u16string_view text) : text_(text) {}

  std::vector<std::pair<std::u16string, std::u16string>> ReadAll() {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    while (true) {
      SkipWhiteSpace();
      if (AtEnd()) break;
      // ReadValue takes the ";" that ends its pair, so one met here is surplus, as in "a=1;;b=2",
      // and is skipped.
      if (Peek() == u';') {
        ++pos_;
        continue;
      }
      std::u16string key = ReadKey();
      std::u16string value = ReadValue(key);
      pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Call only while AtEnd() is false, as the index is not checked.
  char16_t Peek() const { return text_[pos_]; }
  void SkipWhiteSpace() {
    while (!AtEnd() && IsWhiteSpace(Peek())) ++pos_;
  }

  // Up to the first single "="; "==" is an "=" inside the key.
  std::u16string ReadKey() {
    std::u16string key;
    while (true) {
      if (AtEnd() || Peek() == u';')
        Refuse("key \"" + util::ToUtf8(TrimWhiteSpace(key)) + "\" has no \"=\"");
      const char16_t c = text_[pos_++];
      if (c == u'=') {
        // For "a==b=c" the doubled sign adds one "=" and reading goes on, so the key is "a=b" and
        // the value starts at "c".
        if (!AtEnd() && Peek() == u'=') {
          key += u'=';
          ++pos_;
          continue;
        }
        break;
      }
      key += c;
    }
    const std::u16string_view trimmed = TrimWhiteSpace(key);
    if (trimmed.empty()) Refuse("a value has no key");
    return std::u16string(trimmed);
  }

  std::u16string ReadValue(const std::u16string& key) {
    SkipWhiteSpace();
    if (!AtEnd() && (Peek() == u'"' || Peek() == u'\'')) return ReadQuotedValue(key);
    // Past the first character, quotes and "=" are plain text here, so "k=a=b" gives "a=b".
    const size_t end = text_.find(u';', pos_);
    const std::u16string_view bare = text_.substr(
        pos_, end == std::u16string_view::npos ? std::u16string_view::npos : end - pos_);
    pos_ = end == std::u16string_view::npos ? text_.size() : end + 1;
    return std::u16string(TrimWhiteSpace(bare));
  }

  std::u16string ReadQuotedValue(const std::u16string& key) {
    const char16_t quote = text_[pos_++];
    std::u16string value;
    while (true) {
      if (AtEnd()) Refuse("the quoted value of \"" + util::ToUtf8(key) + "\" is not closed");
      const char16_t c = text_[pos_++];
      if (c == quote) {
        // Only the kind of quote that opened the value can close it; the other kind is plain text.
        // Spaces inside are kept, unlike those around a bare value.
        if (!AtEnd() && Peek() == quote) {
          value += quote;
          ++pos_;
          continue;
        }
        break;
      }
      value += c;
    }
    SkipWhiteSpace();
    if (!AtEnd()) {
      if (Peek() != u';') Refuse("text follows the quoted value of \"" + util::ToUtf8(key) + "\"");
      ++pos_;
    }
    return value;
  }

  std::u16string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::u16string ComposeConnectionString(std::u16string_view database_file,
                                       const std::optional<std::u16string>& password) {
  std::u16string text = u"Provider=";
  text += kJetProvider;
  text += u";Data Source=";
  text += TrimSpaces(database_file);
  // Without a password the key is left out; an empty one still writes the key with nothing after
  // its "=".
  if (password) {
    text += u";Jet OLEDB:Database Password=";
    text += NeedsQuotes(*password) ? Quoted(*password) : *password;
  }
  text += u';';
  return text;
}

JetConnectionSettings ParseConnectionString(std::u16string_view text) {
  std::optional<std::u16string> provider;
  std::optional<std::u16string> data_source;
  JetConnectionSettings settings;
  // The returned list lives for the whole loop although the reader does not. A key given twice
  // keeps its last value.
  for (auto& [key, value] : PairReader(text).ReadAll()) {
    if (EqualsIgnoringAsciiCase(key, kProviderKey)) {
      provider = std::move(value);
    } else if (EqualsIgnoringAsciiCase(key, kDataSourceKey)) {
      data_source = std::move(value);
    } else if (EqualsIgnoringAsciiCase(key, kPasswordKey)) {
      settings.database_password = std::move(value);
    } else {
      Refuse("key \"" + util::ToUtf8(key) + "\" is not supported");
    }
  }
  if (!provider) Refuse("no Provider");
  if (!EqualsIgnoringAsciiCase(*provider, kJetProvider)) {
    Refuse("provider \"" + util::ToUtf8(*provider) + "\" is not " + util::ToUtf8(kJetProvider));
  }
  // An empty path is refused like a missing one, while an empty password is accepted.
  if (!data_source || data_source->empty()) Refuse("no Data Source");
  settings.data_source = std::move(*data_source);
  return settings;
}

}  // namespace schema
