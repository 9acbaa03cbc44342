/*
 * Takes picture files through the link code and back, first by calling pictureLink and
 * pictureOfLink directly, then by running the zel link command in a temporary folder. The helpers
 * make the inputs: whole picture files, sparse or noisy, and raw deflate streams that base64urlOf
 * turns into link data with a chosen defect. Refusals are compared as whole messages, so a changed
 * wording fails here too.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>

#include "files/picture_link.h"
#include "tests/support/picture.h"
#include "tests/support/zel_run.h"

namespace {

// Deflates repeat copies of bytes as one stream, so a large input needs just one copy in memory.
// The negative window bits make it raw deflate, with no zlib header or checksum around it.
std::string rawDeflate(const std::string& bytes, std::size_t repeat = 1)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::string chunk(1 << 16, '\0');
    for (std::size_t i = 0; i < repeat; ++i) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        // Only the last copy may finish the stream; with 16 copies that is i = 15. Z_FINISH on an
        // earlier one would end it too soon.
        const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
        // A chunk filled to the end may mean that more output is waiting, so deflate is called
        // again until it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.data(), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

std::string shapesPicture()
{
    DisplayMemory memory{};
    outlineRect(memory, 20, 20, 200, 90, 1);
    fillRect(memory, 300, 50, 360, 120, 1);
    paintRect(memory, 400, 100, 600, 180, [](int x, int y) { return (x + y) % 2 == 0; });
    return pictureFileOf(memory);
}

std::string noisePicture()
{
    // A fixed seed gives the same noise in each run. Random bytes hardly compress, so this picture
    // makes a long link.
    std::mt19937 random(26);
    std::string file = pictureHeader;
    for (int i = 0; i < displayMemoryBytes; ++i) file += static_cast<char>(random());
    return file;
}

TEST(PictureLink, CarriesEveryPictureBackByteForByteInBase64urlAfterTheBase)
{
    for (const std::string& picture : {pictureFileOf(DisplayMemory{}), shapesPicture(), noisePicture()}) {
        const std::string link = pictureLink(picture, "https://example.org/zel/");
        ASSERT_EQ(link.rfind("https://example.org/zel/#pic=", 0), 0u) << link;
        // The base holds no '=', so the first one in the link is that of #pic=.
        const std::string data = link.substr(link.find('=') + 1);
        EXPECT_EQ(data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(pictureOfLink(link), picture);
        EXPECT_EQ(pictureOfLink(data), picture);
    }
}

TEST(PictureLink, Base64urlOfEveryTailLengthDecodesBackAndRefusesWhatNoEncodingGives)
{
    // Standard base64 with - and _ for + and /, no padding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {"\xff\xfe\xfd\xfc", "__79_A"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64urlOf(bytes), text);
        EXPECT_EQ(bytesOfBase64url(text), bytes);
    }
    // Five characters leave one over after a group of four, and its 6 bits cannot fill a byte. The
    // next two texts hold the standard alphabet's + and the padding, which this form leaves out.
    EXPECT_THROW(bytesOfBase64url("Zm9vY"), LinkError);
    EXPECT_THROW(bytesOfBase64url("Zm9v+A"), LinkError);
    EXPECT_THROW(bytesOfBase64url("Zm9v=="), LinkError);
}

TEST(PictureLink, RefusesDataThatIsNotAPictureAndStopsInflatingAfterOne)
{
    const std::string picture = shapesPicture();
    std::string wrongHeader = picture;
    wrongHeader[0] = 0x00;
    struct Case {
        const char* name;
        std::string data;
        const char* message;
    };
    // The cases go from the outer layer inwards: alphabet, deflate stream, size, then picture
    // header. The stream cut short loses part of its compressed data, whereas the too short one is
    // a complete stream that inflates to just 100 bytes.
    const std::vector<Case> cases = {
        {"not base64url", "ab$d", "the link's data is not base64url"},
        {"no deflate stream", base64urlOf("this is not deflated"), "the link's data does not inflate"},
        {"a stream cut short", base64urlOf(rawDeflate(picture).substr(0, 100)), "the link's data does not inflate"},
        {"one byte too many", base64urlOf(rawDeflate(picture + "x")),
         "the link's data inflates to more than a picture file"},
        // 16 MB of zeros in about 16 kB: a bomb, refused once the first picture's worth is out.
        {"a bomb", base64urlOf(rawDeflate(std::string(1 << 20, '\0'), 16)),
         "the link's data inflates to more than a picture file"},
        {"too short", base64urlOf(rawDeflate(picture.substr(0, 100))), "the link does not carry a picture file"},
        {"another header", base64urlOf(rawDeflate(wrongHeader)), "the link does not carry a picture file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            pictureOfLink("http://127.0.0.1:8640/#pic=" + c.data);
            ADD_FAILURE() << "no error";
        } catch (const LinkError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(PictureLink, ZelLinkPrintsALinkThatZelLinkReadBackWritesAndRefusesBadInputOnOneLine)
{
    TempFolder folder;
    writeFileBytes(folder.file("shapes.pic"), shapesPicture());
    writeFileBytes(folder.file("short.pic"), shapesPicture().substr(0, 1000));
    const ZelRun made = runZelWith({"link", "shapes.pic"}, &folder);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    ASSERT_EQ(made.output.rfind("http://127.0.0.1:8640/#pic=", 0), 0u) << made.output;
    // Drops the newline that ends the output, since the link goes back in as an argument.
    const std::string link = made.output.substr(0, made.output.size() - 1);
    const ZelRun read = runZelWith({"link", "--read", link, "back.pic"}, &folder);
    ASSERT_EQ(read.exitStatus, 0) << read.output;
    EXPECT_EQ(readFileBytes(folder.file("back.pic")), shapesPicture());
    EXPECT_EQ(runZelWith({"link", "--base", "https://x.test/", "shapes.pic"}, &folder)
                  .output.rfind("https://x.test/#pic=", 0),
              0u);

    struct Case {
        std::vector<std::string> words;
        int status;
        const char* output;
    };
    // Status 1 goes with input that is missing or refused, 2 with a command line that lacks an
    // argument.
    const std::vector<Case> cases = {
        {{"link", "short.pic"}, 1, "zel link: short.pic: is not a picture file\n"},
        {{"link", "missing.pic"}, 1, "zel link: missing.pic: no such file (error 53)\n"},
        {{"link", "--read", "http://x/#pic=!!", "out.pic"},
         1,
         "zel link: the link: the link's data is not base64url\n"},
        {{"link"}, 2, "zel link: give one PICTURE (see zel link --help)\n"},
        {{"link", "--read", link}, 2, "zel link: --read: give LINK and OUT (see zel link --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const ZelRun run = runZelWith(c.words, &folder);
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.output, c.output);
    }
    // Only the case with bad link data names out.pic, so this shows that a refused link leaves no
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.pic")));
}

}  // namespace
