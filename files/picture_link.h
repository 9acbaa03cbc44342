// Pictures in links: BASE#pic=DATA, DATA being base64url without padding of the raw-deflate
// compressed picture file, which the page opens as an unsaved picture. Reading a link refuses,
// with LinkError and one line, data that is not base64url, does not inflate, inflates to more
// than a picture file (inflating stops there) or is not a picture file.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

struct LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the site is served by make serve, as the manual shows.
inline constexpr std::string_view defaultLinkBase = "http://127.0.0.1:8640/";

// The 7-byte header and the 16,384 bytes of display memory, nothing more or less.
bool isPictureFile(std::string_view bytes);

// `picture` must be a picture file's bytes.
std::string pictureLink(std::string_view picture, std::string_view base);

// The picture file a link carries: a whole link with its #pic= fragment, or the data alone.
std::string pictureOfLink(std::string_view link);

std::string base64urlOf(std::string_view bytes);
// Throws LinkError for a character outside the alphabet or a length no encoding has.
std::string bytesOfBase64url(std::string_view text);
