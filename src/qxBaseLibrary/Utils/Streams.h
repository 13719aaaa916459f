// Single values moved between a stream and variables in their in-memory form
// (little-endian, no type marks, no length prefixes), objects with property tables
// in a text form, and the library's own resources (files compiled into it, found
// by name regardless of case). Readers throw qx::EStreamError at the end of the
// stream. Free functions over the caller's objects; the resource list is built
// once and read-only afterwards, so safe across threads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "qxStream.h"
#include "qxTypeInfo.h"
#include "qxUtils.h"

namespace qx {

struct TPoint {
    int32_t X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};
struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};
struct TSize {
    int32_t cx = 0, cy = 0;
    bool operator==(const TSize&) const = default;
};

// A resource of the library that does not exist.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

void BoolToStream(TStream& s, bool v);
bool BoolFromStream(TStream& s);  // 0 is false, any other byte true
void ByteToStream(TStream& s, uint8_t v);
uint8_t ByteFromStream(TStream& s);
void ColorToStream(TStream& s, TColor v);
TColor ColorFromStream(TStream& s);
void DateTimeToStram(TStream& s, TDateTime v);  // 8 bytes
TDateTime DateTimeFromStream(TStream& s);
void FloatToStream(TStream& s, long double v);  // 10 bytes: x86 extended precision
long double FloatFromStream(TStream& s);
void IntToStream(TStream& s, int32_t v);
int32_t IntFromStream(TStream& s);
void LongIntToStream(TStream& s, int32_t v);
int32_t LongIntFromStream(TStream& s);
void PointToStream(TStream& s, const TPoint& v);
void PointFromStream(TStream& s, TPoint& v);
void RectToStream(TStream& s, const TRect& v);
void RectFromStream(TStream& s, TRect& v);
void SizeToStream(TStream& s, const TSize& v);
void SizeFromStream(TStream& s, TSize& v);
// The text's bytes, no length and no terminator.
void StringToStream(TStream& s, std::string_view v);
// count bytes; empty (nothing read) when count is not positive.
std::string StringFromStream(TStream& s, int count);

// count bytes from s's position into target at target's position (nothing when count <= 0).
void StreamFromStream(TStream& s, TStream& target, int64_t count);
// count bytes from the start of source into s at its position (nothing when count <= 0).
void StreamToStream(TStream& s, TStream& source, int64_t count);

// Published properties as text:
//   object : TClassName
//     Name = 'text'
//     Count = 3
//     Sub.Name = 'x'
//   end
// Texts are quoted with ' (doubled inside), UTF-8 as it stands; control characters
// are written #n. Enumerations and Booleans by value name, bytes as {hex}.
// Both pass on every error (EConvertError for malformed text or an unknown property).
bool ObjectToStream(TStream& s, const TObject& obj);
bool ObjectFromStream(TStream& s, TObject& obj);
// A component resource: a header naming the class, then the object text. False on any error.
bool ComponentToStream(TStream& s, const TObject& component);
bool ComponentFromStream(TStream& s, TObject& component);

// The named resource of the given type ("RCDATA", "BITMAP"), names and types
// regardless of case; throws EResNotFound when there is none.
std::string ResourceData(std::string_view name, std::string_view type);
// The RCDATA-type resource's bytes up to its first NUL (or its end).
std::string StringFromResource(std::string_view name, std::string_view type = "RCDATA");
// The BITMAP resource (a device-independent bitmap) as a bitmap file: a 14-byte
// header "BM" in front of the resource's bytes. Throws EResNotFound for a missing
// resource and EConvertError "无效的位图" for one too short to be a bitmap.
std::string BitmapFromResource(std::string_view name);
// Adds a resource to the library's own (programs that bring their own data).
// Call before other threads read resources.
void AddResource(std::string name, std::string type, std::string data);

}  // namespace qx
