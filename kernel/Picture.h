#pragma once
// A picture as the file objects see it: it writes itself into and reads itself from a byte
// stream. The GUI side implements it over its image class.

#include <istream>
#include <ostream>
#include <string_view>

class TPicture {
public:
    virtual ~TPicture() = default;
    // Format is the file's extension without the dot ("png", "jpg", "tif", "xpm", "bmp").
    virtual bool WriteTo(std::ostream& Out, std::string_view Format) const = 0;
    virtual bool ReadFrom(std::istream& In, std::string_view Format) = 0;
};
