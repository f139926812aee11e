/*
 * Turns a property blob into names and blocks, looks properties up and sets them, and writes the
 * bytes back. Parse reads through a bounds-checked Reader and gathers the name pool apart from the
 * other blocks; Serialize writes the pool first and the blocks after it in their order. Properties
 * refer to their names by position in the pool, so Find, NameOf and Set depend on the pool keeping
 * its order. Set only appends to it, which leaves the indexes already stored valid.
 */
#include "jet/table/properties.h"

#include <cstring>
#include <string_view>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "util/little_endian.h"

namespace jet {
namespace {

constexpr uint16_t kNamePoolBlock = 0x0080;
constexpr uint16_t kObjectBlock = 0x0000;
constexpr uint16_t kColumnBlock = 0x0001;

[[noreturn]] void Malformed(const std::string& what) { ThrowDamaged("property blob: " + what); }

// A cursor over bytes it does not own. Each read calls Need before it touches the data, so pos_
// never passes the end and left() cannot wrap below zero. Take returns a view into the same bytes,
// valid only while they live.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  size_t pos() const { return pos_; }
  size_t left() const { return b_.size() - pos_; }
  uint16_t U16() {
    Need(2);
    const uint16_t v = util::LoadU16(&b_[pos_]);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    const uint32_t v = util::LoadU32(&b_[pos_]);
    pos_ += 4;
    return v;
  }
  uint8_t U8() {
    Need(1);
    return b_[pos_++];
  }
  std::span<const uint8_t> Take(size_t n) {
    Need(n);
    auto s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void Need(size_t n) const {
    if (left() < n) Malformed("runs past its end");
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

std::u16string DecodeName(std::span<const uint8_t> bytes, bool jet3) {
  std::u16string s;
  if (jet3) {
    // Jet 3 names are in the code page; property names are ASCII in practice.
    for (uint8_t c : bytes) s.push_back(c);
    return s;
  }
  // UCS-2 takes two bytes a character, so an odd count cannot be a whole name.
  if (bytes.size() % 2) Malformed("odd name length");
  return DecodeUcs2(bytes);
}

// The lengths and counts stored here are known to fit their fields.
void PutU16(Bytes& out, size_t v) { util::AppendU16(out, static_cast<uint16_t>(v)); }
void PutU32(Bytes& out, size_t v) { util::AppendU32(out, static_cast<uint32_t>(v)); }
// Takes an offset, not a pointer, because `out` may reallocate while a block's body is appended.
// Four bytes must already stand at `at`.
void PatchU32(Bytes& out, size_t at, size_t v) {
  util::StoreU32(&out[at], static_cast<uint32_t>(v));
}
void PutName(Bytes& out, std::u16string_view name, bool jet3) {
  if (jet3) {
    for (char16_t c : name) out.push_back(static_cast<uint8_t>(c));
  } else {
    for (char16_t c : name) PutU16(out, c);
  }
}
size_t NameBytes(std::u16string_view name, bool jet3) { return name.size() * (jet3 ? 1 : 2); }

}  // namespace

PropertyBlob PropertyBlob::Parse(std::span<const uint8_t> bytes) {
  PropertyBlob blob;
  // The memcmp calls below read four bytes, so this check must come first.
  if (bytes.size() < 4) Malformed("too short");
  if (std::memcmp(bytes.data(), "MR2\0", 4) == 0) {
    blob.jet3 = false;
  } else if (std::memcmp(bytes.data(), "KKD\0", 4) == 0) {
    blob.jet3 = true;
  } else {
    Malformed("unknown signature");
  }
  Reader r(bytes.subspan(4));
  while (r.left() > 0) {
    size_t start = r.pos();
    uint32_t length = r.U32();
    uint16_t type = r.U16();
    // The stored length counts its own 6 bytes of length and type: 20 means a body of 14. Testing
    // for less than 6 first keeps the unsigned subtraction from wrapping to a huge size.
    if (length < 6 || length - 6 > r.left()) Malformed("block length out of range");
    Reader body(r.Take(length - 6));
    (void)start;
    // More than one pool block would add to the same list, in the order met.
    if (type == kNamePoolBlock) {
      while (body.left() > 0) {
        uint16_t n = body.U16();
        blob.names.push_back(DecodeName(body.Take(n), blob.jet3));
      }
      continue;
    }
    PropertyBlock block;
    block.type = type;
    if (type != kObjectBlock && type != kColumnBlock) {
      // A body of unknown type is kept byte for byte, so Serialize can write it back unchanged.
      auto raw = body.Take(body.left());
      block.raw.assign(raw.begin(), raw.end());
      blob.blocks.push_back(std::move(block));
      continue;
    }
    uint32_t name_record = body.U32();
    // name_record counts its own 4 bytes and the 2 of the name length, so 6 is an empty name. A
    // Jet 4 name "ID" takes 4 bytes, giving a record of 10 and a name_length of 4; the two must
    // agree.
    if (name_record < 6 || name_record - 4 > body.left()) Malformed("object name out of range");
    uint16_t name_length = body.U16();
    if (name_length != name_record - 6) Malformed("object name length mismatch");
    block.object_name = DecodeName(body.Take(name_length), blob.jet3);
    while (body.left() > 0) {
      uint16_t entry_length = body.U16();
      // An entry's length includes its own 2 bytes and 6 more of fixed fields, hence the minimum
      // of 8. A one-byte value gives 9, of which 7 are left to take here.
      if (entry_length < 8 || entry_length - 2u > body.left())
        Malformed("entry length out of range");
      Reader entry(body.Take(entry_length - 2u));
      Property p;
      p.ddl = entry.U8();
      p.type = entry.U8();
      p.name_index = entry.U16();
      uint16_t data_length = entry.U16();
      if (data_length > entry.left()) Malformed("value length out of range");
      auto data = entry.Take(data_length);
      p.data.assign(data.begin(), data.end());
      block.properties.push_back(std::move(p));
    }
    blob.blocks.push_back(std::move(block));
  }
  // The indexes are checked only after all blocks are read, since the name pool may stand after
  // the blocks that use it. Find depends on this check, because it indexes the pool without one.
  for (const PropertyBlock& b : blob.blocks)
    for (const Property& p : b.properties)
      if (p.name_index >= blob.names.size()) Malformed("name index out of range");
  return blob;
}

// Serialized, this gives 22 bytes: 4 of signature, 6 for an empty name pool and 12 for an object
// block with an empty name.
PropertyBlob PropertyBlob::NewJet4() {
  PropertyBlob blob;
  blob.blocks.push_back(PropertyBlock{.type = kObjectBlock});
  return blob;
}

Bytes PropertyBlob::Serialize() const {
  Bytes out;
  // The explicit length of 4 takes in the literal's terminating zero, which is part of the
  // signature.
  for (char c : std::string_view(jet3 ? "KKD" : "MR2", 4)) out.push_back(static_cast<uint8_t>(c));
  size_t at = out.size();
  // Each block starts with a zero length that PatchU32 replaces once the body is written; the
  // difference counts from the length field itself, as Parse expects.
  PutU32(out, 0);
  PutU16(out, kNamePoolBlock);
  for (const std::u16string& n : names) {
    PutU16(out, NameBytes(n, jet3));
    PutName(out, n, jet3);
  }
  PatchU32(out, at, out.size() - at);
  for (const PropertyBlock& b : blocks) {
    at = out.size();
    PutU32(out, 0);
    PutU16(out, b.type);
    if (b.type != kObjectBlock && b.type != kColumnBlock) {
      out.insert(out.end(), b.raw.begin(), b.raw.end());
    } else {
      PutU32(out, 6 + NameBytes(b.object_name, jet3));
      PutU16(out, NameBytes(b.object_name, jet3));
      PutName(out, b.object_name, jet3);
      for (const Property& p : b.properties) {
        PutU16(out, 8 + p.data.size());
        out.push_back(p.ddl);
        out.push_back(p.type);
        PutU16(out, p.name_index);
        PutU16(out, p.data.size());
        out.insert(out.end(), p.data.begin(), p.data.end());
      }
    }
    PatchU32(out, at, out.size() - at);
  }
  return out;
}

// A block that lacks the property does not end the search; a later block of the same object is
// tried too. The pointer leads into this blob, so a later Set may leave it dangling. Returns null
// when nothing matches.
const Property* PropertyBlob::Find(std::u16string_view object_name,
                                   std::u16string_view property) const {
  for (const PropertyBlock& b : blocks) {
    bool own = object_name.empty()
                   ? b.type == kObjectBlock
                   : b.type == kColumnBlock && NamesEqual(b.object_name, object_name);
    if (!own) continue;
    for (const Property& p : b.properties)
      if (NamesEqual(names[p.name_index], property)) return &p;
  }
  return nullptr;
}

std::u16string PropertyBlob::NameOf(const Property& p) const { return names.at(p.name_index); }

void PropertyBlob::Set(std::u16string_view object_name, std::u16string_view property, uint8_t ddl,
                       uint8_t type, Bytes data) {
  size_t found = 0;
  while (found < names.size() && !NamesEqual(names[found], property)) ++found;
  if (found == names.size()) {
    // A property names its name by a 16-bit index into the pool.
    if (names.size() > UINT16_MAX)
      throw Error(ErrorKind::kUnsupported, "a property blob holds at most 65536 property names");
    names.emplace_back(property);
  }
  const auto name_index = static_cast<uint16_t>(found);

  PropertyBlock* block = nullptr;
  for (PropertyBlock& b : blocks) {
    bool own = object_name.empty()
                   ? b.type == kObjectBlock
                   : b.type == kColumnBlock && NamesEqual(b.object_name, object_name);
    if (own) {
      block = &b;
      break;
    }
  }
  if (!block) {
    if (object_name.empty()) {
      // The pointer is taken after the insertion, since inserting may move every block.
      blocks.insert(blocks.begin(), PropertyBlock{.type = kObjectBlock});
      block = &blocks.front();
    } else {
      blocks.push_back(
          PropertyBlock{.type = kColumnBlock, .object_name = std::u16string(object_name)});
      block = &blocks.back();
    }
  }
  // A property already there is replaced in place, flag and type included, and keeps its position
  // among the entries.
  for (Property& p : block->properties) {
    if (p.name_index == name_index) {
      p.ddl = ddl;
      p.type = type;
      p.data = std::move(data);
      return;
    }
  }
  block->properties.push_back(Property{name_index, ddl, type, std::move(data)});
}

void PropertyBlob::SetBool(std::u16string_view object_name, std::u16string_view property,
                           bool value) {
  // The value is a single byte, 1 or 0, and the flag 1 marks an engine-level property.
  Set(object_name, property, 1, static_cast<uint8_t>(ColumnType::kBoolean),
      Bytes{uint8_t(value ? 1 : 0)});
}

}  // namespace jet
