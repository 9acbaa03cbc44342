#include "files/picture_link.h"

#include <zlib.h>

#include <array>

#include "files/picture_file.h"

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view fragment = "#pic=";
constexpr unsigned char pictureHeader[pictureHeaderBytes] = {0xfd, 0x00, 0xb8, 0x00, 0x00, 0x00, 0x40};

// Raw deflate (no zlib or gzip wrapper): window bits negative.
constexpr int rawWindowBits = -15;

std::string deflated(std::string_view bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, rawWindowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw LinkError("zlib cannot start compressing");
    }
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw LinkError("zlib cannot compress the picture");
    return out;
}

// At most one byte more than a picture file comes out, so that a longer stream is told apart
// without ever being inflated whole.
std::string inflatedAtMostPicture(std::string_view bytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, rawWindowBits) != Z_OK) throw LinkError("zlib cannot start inflating");
    std::string out(pictureFileBytes + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t got = stream.total_out;
    inflateEnd(&stream);
    if (got > pictureFileBytes) throw LinkError("the link's data inflates to more than a picture file");
    if (result != Z_STREAM_END) throw LinkError("the link's data does not inflate");
    out.resize(got);
    return out;
}

}  // namespace

bool isPictureFile(std::string_view bytes)
{
    return bytes.size() == pictureFileBytes &&
           std::equal(std::begin(pictureHeader), std::end(pictureHeader), bytes.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

std::string base64urlOf(std::string_view bytes)
{
    std::string text;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += alphabet[(bits >> count) & 63];
        }
    }
    if (count > 0) text += alphabet[(bits << (6 - count)) & 63];
    return text;
}

std::string bytesOfBase64url(std::string_view text)
{
    if (text.size() % 4 == 1) throw LinkError("the link's data is not base64url (its length is wrong)");
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto value = alphabet.find(c);
        if (value == std::string_view::npos) throw LinkError("the link's data is not base64url");
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xff);
        }
    }
    return bytes;
}

std::string pictureLink(std::string_view picture, std::string_view base)
{
    return std::string(base) + std::string(fragment) + base64urlOf(deflated(picture));
}

std::string pictureOfLink(std::string_view link)
{
    if (const auto at = link.find(fragment); at != std::string_view::npos) link = link.substr(at + fragment.size());
    std::string picture = inflatedAtMostPicture(bytesOfBase64url(link));
    if (!isPictureFile(picture)) throw LinkError("the link does not carry a picture file");
    return picture;
}
