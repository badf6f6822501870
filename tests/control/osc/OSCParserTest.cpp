// The OSC byte codec: what every datagram layout gives or why it is
// refused, the nesting limit, round trips, the in-place reading the server
// hands on and the argument conversions the commands read.

#include "control/osc/OSCParser.h"

#include <QtEndian>

#include <cmath>
#include <optional>
#include <limits>

#include <gtest/gtest.h>

namespace tv::control {
namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

QByteArray oscString(const QByteArray& text)
{
    QByteArray out = text;
    out.append('\0');
    while (out.size() % 4)
        out.append('\0');
    return out;
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

OSCMessage message(const OSCParser::Result& result)
{
    EXPECT_TRUE(std::holds_alternative<OSCPacket>(result));
    if (!std::holds_alternative<OSCPacket>(result) || !std::get<OSCPacket>(result).isMessage())
        return {};
    return std::get<OSCPacket>(result).asMessage();
}

std::optional<OSCError::Kind> failure(const OSCParser::Result& result)
{
    if (const auto* error = std::get_if<OSCError>(&result))
        return error->kind;
    return std::nullopt;
}

// Each case is one datagram and the error kind its parse must report, so any layout that starts
// being accepted, or is refused for another reason, fails under its own label.
TEST(OSCParser, RefusesMalformedLayoutsWithTheirReason)
{
    using K = OSCError::Kind;
    // Two characters plus a terminator pad to four bytes; every message case below starts with
    // this prefix.
    const QByteArray address = oscString("/a");
    // For example, "blob without padding" declares 5 bytes, which pad to 8, but only 5 follow, so
    // the reader runs out (bufferUnderflow); "bundle element larger than the rest" declares 64
    // bytes with only the 4 of the address after it, and that is refused as a bad element size,
    // not as an underflow.
    struct Case {
        const char* what;
        QByteArray bytes;
        // Optional only so that the failure() result, which is nullopt on success, compares
        // directly; every case here sets a kind.
        std::optional<K> error;
    } cases[] = {
        {"empty data", {}, K::invalidData},
        {"zero found but its padding runs past the end", hex("2f6100"), K::bufferUnderflow},
        {"no zero byte", QByteArray("/abc"), K::invalidString},
        {"bundle word without its zero is an address", QByteArray("#bundle"), K::invalidString},
        {"invalid UTF-8 address", hex("2fff0000"), K::invalidString},
        {"type tags without a comma", address + oscString("ii"), K::invalidTypeTag},
        {"int with two bytes", address + oscString(",i") + hex("0001"), K::bufferUnderflow},
        {"unknown tag", address + oscString(",x"), K::invalidTypeTag},
        {"closing bracket outside an array", address + oscString(",]"), K::invalidTypeTag},
        {"negative blob length", address + oscString(",b") + be32(0xFFFFFFFF), K::invalidData},
        {"blob without padding", address + oscString(",b") + be32(5) + hex("0102030405"), K::bufferUnderflow},
        {"midi word short", address + oscString(",m") + hex("0102"), K::bufferUnderflow},
        {"double short", address + oscString(",d") + hex("00000000"), K::bufferUnderflow},
        {"bundle header alone", QByteArray("#bundle", 8), K::bufferUnderflow},
        {"bundle element size 0", QByteArray("#bundle", 8) + QByteArray(8, '\0') + be32(0),
         K::invalidBundleElementSize},
        {"bundle element size negative", QByteArray("#bundle", 8) + QByteArray(8, '\0') + be32(0xFFFFFFF0),
         K::invalidBundleElementSize},
        {"bundle element larger than the rest", QByteArray("#bundle", 8) + QByteArray(8, '\0') + be32(64) + address,
         K::invalidBundleElementSize},
        {"two bytes where an element size is due", QByteArray("#bundle", 8) + QByteArray(8, '\0') + hex("0000"),
         K::bufferUnderflow},
    };
    // The label streamed after the check names the case that failed.
    for (const Case& c : cases)
        EXPECT_EQ(failure(OSCParser::parse(c.bytes)), c.error) << c.what;
}

// The message quotes the offending text: the whole tag string when the comma is missing, one
// character otherwise; a lone ']' gets the same unsupported-character wording as an unknown
// letter.
TEST(OSCParser, InvalidTypeTagsCarryTheirText)
{
    const QByteArray address = oscString("/a");
    // std::get throws if the parse succeeds, and gtest reports that exception as a failure of this
    // test.
    auto text = [](const OSCParser::Result& r) { return std::get<OSCError>(r).text; };
    EXPECT_EQ(text(OSCParser::parse(address + oscString("ii"))),
              QStringLiteral("Type tag string must start with ',' but got 'ii'"));
    EXPECT_EQ(text(OSCParser::parse(address + oscString(",x"))),
              QStringLiteral("Unsupported OSC type tag character 'x'"));
    EXPECT_EQ(text(OSCParser::parse(address + oscString(",]"))),
              QStringLiteral("Unsupported OSC type tag character ']'"));
}

// One message carries every tag once, and the payload bytes are appended in the same order as the
// tags.
TEST(OSCParser, ReadsEveryTag)
{
    const QByteArray bytes = oscString("/all") + oscString(",ifsbhdtScrmTFNI[i]") + be32(quint32(-7))
                             + be32(std::bit_cast<quint32>(0.5f)) + oscString("text") + be32(3) + hex("01020300")
                             + hex("fffffffffffffffe") + hex("3ff8000000000000") + hex("0000000000000001")
                             + oscString("sym") + be32(0x41) + be32(0x11223344) + hex("01904064") + be32(9);
    const OSCMessage m = message(OSCParser::parse(bytes));
    // Listed in tag order; the bracketed int becomes a single array argument, not a top-level int.
    const std::vector<OSCArgument> expected = {
        OSCArgument::makeInt(-7),         OSCArgument::makeFloat(0.5f),
        OSCArgument::makeString(QStringLiteral("text")), OSCArgument::makeBlob(hex("010203")),
        OSCArgument::makeInt64(-2),       OSCArgument::makeDouble(1.5),
        OSCArgument::makeTimeTag(1),      OSCArgument::makeSymbol(QStringLiteral("sym")),
        OSCArgument::makeChar(QStringLiteral("A")), OSCArgument::makeRGBA(0x11223344),
        OSCArgument::makeMIDI(1, 0x90, 0x40, 0x64), OSCArgument::makeBool(true),
        OSCArgument::makeBool(false),     OSCArgument::makeNull(),
        OSCArgument::makeImpulse(),       OSCArgument::makeArray({OSCArgument::makeInt(9)}),
    };
    EXPECT_EQ(m.address, QStringLiteral("/all"));
    EXPECT_EQ(m.arguments, expected);
}

// Shapes that must parse, with the arguments each gives: missing or empty type tags mean no
// arguments, an array left open is closed at the end of the tags, an unusable character code reads
// as "?", and bytes after the last argument are ignored.
TEST(OSCParser, MessageShapesAndArrays)
{
    const QByteArray a = oscString("/a");
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<OSCArgument> arguments;
    } cases[] = {
        {"only a comma", hex("2f6100002c000000"), {}},
        {"type tags omitted", hex("2f610000"), {}},
        {"empty type-tag string", a + hex("00000000"), {}},
        {"unterminated array", a + oscString(",[ii") + be32(1) + be32(2),
         {OSCArgument::makeArray({OSCArgument::makeInt(1), OSCArgument::makeInt(2)})}},
        {"empty array", a + oscString(",[]"), {OSCArgument::makeArray({})}},
        {"array then int", a + oscString(",[i]i") + be32(1) + be32(2),
         {OSCArgument::makeArray({OSCArgument::makeInt(1)}), OSCArgument::makeInt(2)}},
        {"char outside Unicode", a + oscString(",c") + be32(0xFFFFFFFF), {OSCArgument::makeChar(QStringLiteral("?"))}},
        {"char a surrogate", a + oscString(",c") + be32(0xD800), {OSCArgument::makeChar(QStringLiteral("?"))}},
        {"blob with padding", a + oscString(",b") + be32(5) + hex("0102030405000000"),
         {OSCArgument::makeBlob(hex("0102030405"))}},
        {"bytes after the last argument", a + oscString(",i") + be32(4) + hex("deadbeef"), {OSCArgument::makeInt(4)}},
    };
    // message() gives an empty message if the parse fails, so a refused case fails here on its
    // arguments.
    for (const Case& c : cases) {
        const OSCMessage m = message(OSCParser::parse(c.bytes));
        EXPECT_EQ(m.arguments, c.arguments) << c.what;
    }
}

// Each round wraps the previous packet as the single element of a bundle with a zero time tag. The
// padded "/deep" is 8 bytes, and each level adds 8 header, 8 tag and 4 size bytes, so depth 1 is
// 28 bytes and depth 2 is 48.
QByteArray nestedBundles(int depth)
{
    QByteArray packet = oscString("/deep");
    for (int i = 0; i < depth; ++i)
        packet = QByteArray("#bundle", 8) + QByteArray(8, '\0') + be32(quint32(packet.size())) + packet;
    return packet;
}

// Depth 2 gives the tag string ",[[i]]"; whatever the depth, there is a single int payload.
QByteArray nestedArrays(int depth)
{
    return oscString("/deep") + oscString("," + QByteArray(depth, '[') + "i" + QByteArray(depth, ']')) + be32(1);
}

// 32 levels pass and 33 are refused, for bundles and for arrays; the bare message at the bottom
// does not count as a level.
TEST(OSCParser, NestingStopsAfterThirtyTwoLevels)
{
    const auto accepted = OSCParser::parse(nestedBundles(32));
    ASSERT_TRUE(std::holds_alternative<OSCPacket>(accepted));
    // The only message is the innermost one, so front() after flattening is the "/deep" address.
    EXPECT_EQ(std::get<OSCPacket>(accepted).asBundle().flattenedMessages().front().address, QStringLiteral("/deep"));
    EXPECT_EQ(failure(OSCParser::parse(nestedBundles(33))), OSCError::Kind::excessiveRecursionDepth);
    EXPECT_FALSE(failure(OSCParser::parse(nestedArrays(32))));
    EXPECT_EQ(failure(OSCParser::parse(nestedArrays(33))), OSCError::Kind::excessiveRecursionDepth);
    // Bundles and arrays share the budget.
    const QByteArray inner = nestedArrays(16);
    QByteArray packet = inner;
    // 17 bundles around 16 arrays make 33 levels, one past the limit, although each kind alone
    // stays well under it.
    for (int i = 0; i < 17; ++i)
        packet = QByteArray("#bundle", 8) + QByteArray(8, '\0') + be32(quint32(packet.size())) + packet;
    EXPECT_EQ(failure(OSCParser::parse(packet)), OSCError::Kind::excessiveRecursionDepth);
}

// Flattening walks the elements depth first, so messages inside a nested bundle come out in its
// place in the outer sequence.
TEST(OSCParser, BundlesKeepTheirElementsInOrder)
{
    const QByteArray header = QByteArray("#bundle", 8) + hex("0000000000000001");
    // A header and time tag with no elements is a valid, empty bundle.
    EXPECT_EQ(std::get<OSCPacket>(OSCParser::parse(header)).asBundle().elements.size(), 0u);
    const QByteArray one = oscString("/one");
    const QByteArray inner = header + be32(quint32(oscString("/two").size())) + oscString("/two")
                             + be32(quint32(oscString("/three").size())) + oscString("/three");
    // The outer bundle holds "/one" and then the inner bundle, which holds "/two" and "/three".
    const QByteArray outer = header + be32(quint32(one.size())) + one + be32(quint32(inner.size())) + inner;
    const auto parsed = OSCParser::parse(outer);
    const OSCBundle& bundle = std::get<OSCPacket>(parsed).asBundle();
    QStringList addresses;
    for (const OSCMessage& m : bundle.flattenedMessages())
        addresses << m.address;
    EXPECT_EQ(addresses, (QStringList{"/one", "/two", "/three"}));
    // The count in the description is of direct elements: 2 here (a message and a bundle), though
    // flattening gives 3 messages.
    EXPECT_EQ(bundle.description(), QStringLiteral("#bundle [timetag:1] (2 elements)"));
}

TEST(OSCParser, AddressesAlikeAtTheEndStayApart)
{
    // Same length and same last bytes, read in turns: a parse that reuses
    // the text of a recent address must still give each its own.
    const char* addresses[] = {"/a/cue/volume", "/b/cue/volume", "/a/cue/volume", "/tessaro/cue/volume",
                               "/b/cue/volume", "/\xc3\xa9/cue/volume", "/c/cue/volume", "", "/b/cue/volume"};
    // The list also holds an empty address, which encodes as four zero bytes, and a non-ASCII
    // UTF-8 one, so the same length and tail with different bytes still has to give different
    // text.
    for (const char* address : addresses) {
        const OSCMessage m = message(OSCParser::parse(oscString(address) + oscString(",")));
        EXPECT_EQ(m.address, QString::fromUtf8(address));
    }
}

TEST(OSCParser, EncodesAsItParses)
{
    // The 10-character address pads to 12 bytes, ",i" pads to 4, and the int takes 4: 20 bytes in
    // all.
    const QByteArray bytes = OSCParser::encodeMessage(QStringLiteral("/tessaro/x"), {OSCArgument::makeInt(5)});
    EXPECT_EQ(bytes, oscString("/tessaro/x") + oscString(",i") + be32(5));
    EXPECT_EQ(bytes.size(), 20);
    // Round trip over every kind, including a 5-byte blob that needs 3 pad bytes and an array
    // nested inside an array.
    const std::vector<OSCArgument> every = {
        OSCArgument::makeInt(-1), OSCArgument::makeFloat(-0.25f), OSCArgument::makeString(QStringLiteral("héllo")),
        OSCArgument::makeBlob(hex("0102030405")), OSCArgument::makeInt64(1LL << 40), OSCArgument::makeDouble(1e300),
        OSCArgument::makeTimeTag(0x0123456789ABCDEFULL), OSCArgument::makeSymbol(QStringLiteral("s")),
        OSCArgument::makeChar(QStringLiteral("z")), OSCArgument::makeRGBA(0xFF00FF00), OSCArgument::makeMIDI(0, 1, 2, 3),
        OSCArgument::makeBool(true), OSCArgument::makeBool(false), OSCArgument::makeNull(), OSCArgument::makeImpulse(),
        OSCArgument::makeArray({OSCArgument::makeArray({OSCArgument::makeInt(1)}), OSCArgument::makeString("x")})};
    const OSCMessage back = message(OSCParser::parse(OSCParser::encodeMessage(QStringLiteral("/every"), every)));
    EXPECT_EQ(back.address, QStringLiteral("/every"));
    EXPECT_EQ(back.arguments, every);
    // Sent as ASCII only; CR LF as a line feed.
    const auto wide = message(OSCParser::parse(
        OSCParser::encodeMessage("/c", {OSCArgument::makeChar(QStringLiteral("é")), OSCArgument::makeChar("\r\n")})));
    EXPECT_EQ(wide.arguments, (std::vector{OSCArgument::makeChar("?"), OSCArgument::makeChar("\n")}));
}

// A message alone yields itself; a bundle yields its messages depth first, the order the datagram
// view's messages() is checked against below.
std::vector<OSCMessage> flattened(const OSCPacket& packet)
{
    return packet.isMessage() ? std::vector{packet.asMessage()} : packet.asBundle().flattenedMessages();
}

// OSCParser::read, which reads in place, must agree with the copying parse on every layout: the
// owned packet, the top-level kind, the time tag, the descriptions, and each message and argument.
TEST(OSCDatagram, ViewsReadAsTheCopiedPacket)
{
    const QByteArray header = QByteArray("#bundle", 8) + hex("0000000000000007");
    // Prefixes a packet with its big-endian size, as each bundle element needs.
    const auto element = [](const QByteArray& packet) { return be32(quint32(packet.size())) + packet; };
    const QByteArray every = OSCParser::encodeMessage(
        QStringLiteral("/every/\u00e9"),
        {OSCArgument::makeInt(-3), OSCArgument::makeFloat(0.5f), OSCArgument::makeString(QStringLiteral("h\u00e9")),
         OSCArgument::makeBlob(hex("010203")), OSCArgument::makeInt64(-(1LL << 40)), OSCArgument::makeDouble(2.5),
         OSCArgument::makeTimeTag(9), OSCArgument::makeSymbol("s"), OSCArgument::makeChar("z"),
         OSCArgument::makeRGBA(0x80000001), OSCArgument::makeMIDI(1, 2, 3, 4), OSCArgument::makeBool(true),
         OSCArgument::makeNull(), OSCArgument::makeImpulse(),
         OSCArgument::makeArray({OSCArgument::makeArray({OSCArgument::makeInt(1)}), OSCArgument::makeString("x")}),
         OSCArgument::makeBool(false)});
    // A bundle holding "/two", an empty bundle and the every-type message, itself nested inside
    // the last case.
    const QByteArray nested = header + element(oscString("/two")) + element(header) + element(every);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a message of every type", every},
        {"a bare address", oscString("/tessaro/go")},
        {"an address and an empty tag string", oscString("/a") + oscString(",")},
        {"an empty bundle", header},
        {"bundles within bundles", header + element(oscString("/one")) + element(nested) + element(oscString("/three"))},
    };
    for (const auto& c : cases) {
        // read must accept every case here; the copying parse of the same bytes is the reference.
        const auto read = OSCParser::read(c.bytes);
        ASSERT_TRUE(std::holds_alternative<OSCDatagram>(read)) << c.what;
        const OSCDatagram& datagram = std::get<OSCDatagram>(read);
        const OSCPacket copied = std::get<OSCPacket>(OSCParser::parse(c.bytes));
        EXPECT_EQ(datagram.toOwned(), copied) << c.what;
        EXPECT_EQ(datagram.isMessage(), copied.isMessage()) << c.what;
        // A datagram whose top level is a message reports time tag 0.
        EXPECT_EQ(datagram.timeTag(), copied.isMessage() ? 0u : copied.asBundle().timeTag) << c.what;
        EXPECT_EQ(datagram.description(), copied.description()) << c.what;
        const std::vector<OSCMessage> messages = flattened(copied);
        std::size_t n = 0;
        // n walks the flattened copies alongside the views; ASSERT_LT stops before an extra view
        // would index past the end.
        for (const OSCMessageView view : datagram.messages()) {
            ASSERT_LT(n, messages.size()) << c.what;
            const OSCMessage& expected = messages[n++];
            EXPECT_EQ(view.address(), expected.address) << c.what;
            // In place: the address is the datagram's own bytes.
            EXPECT_GE(view.addressBytes().data(), c.bytes.constData()) << c.what;
            EXPECT_LT(view.addressBytes().data(), c.bytes.constData() + c.bytes.size()) << c.what;
            EXPECT_EQ(view.description(), expected.description()) << c.what;
            // Checked before the argument loop, so the at() below throws only if the two disagree.
            EXPECT_EQ(view.arguments().size(), expected.arguments.size()) << c.what;
            std::size_t a = 0;
            for (const OSCArgumentView argument : view.arguments()) {
                const OSCArgument& owned = expected.arguments.at(a++);
                EXPECT_EQ(argument.kind(), owned.kind) << c.what << ' ' << a;
                EXPECT_EQ(argument.toOwned(), owned) << c.what << ' ' << a;
                EXPECT_EQ(argument.stringValue(), owned.stringValue()) << c.what << ' ' << a;
                EXPECT_EQ(argument.intValue(), owned.intValue()) << c.what << ' ' << a;
                EXPECT_EQ(argument.floatValue(), owned.floatValue()) << c.what << ' ' << a;
                // Only the element counts of arrays are compared here; their contents are covered
                // by the toOwned comparison above.
                EXPECT_EQ(argument.elements().size(), owned.elements.size()) << c.what << ' ' << a;
            }
        }
        // Catches a view sequence that stops short of the copied messages.
        EXPECT_EQ(n, messages.size()) << c.what;
    }
}

// A datagram keeps its own bytes: wiping the buffer it was read from, and dropping the datagram
// that was copied, leaves the kept copy readable.
TEST(OSCDatagram, HoldsItsBytesAfterTheSenderLetsThemGo)
{
    std::optional<OSCDatagram> kept;
    {
        QByteArray bytes = OSCParser::encodeMessage(QStringLiteral("/tessaro/cue/name"),
                                                    {OSCArgument::makeString(QStringLiteral("Intro"))});
        auto read = OSCParser::read(bytes);
        bytes.fill('\0');  // the receiver's buffer reused for the next datagram
        // Moved out of the variant and then copied, so both the move and the copy of a datagram
        // are exercised.
        const OSCDatagram original = std::get<OSCDatagram>(std::move(read));
        kept = original;  // a copy outlives the one it was made from
    }
    // The view is taken from kept, which is held in the optional, as the static_assert below
    // requires.
    const OSCMessageView message = *kept->messages().begin();
    EXPECT_EQ(message.address(), QStringLiteral("/tessaro/cue/name"));
    EXPECT_EQ(message.arguments().front().stringValue(), QStringLiteral("Intro"));
    // The payload is the string's bytes alone: 5 bytes, with no terminator or padding.
    EXPECT_EQ(message.arguments().front().payload(), QByteArrayView("Intro"));
}

// Views are taken from a datagram that is held, never from a temporary.
template <typename Datagram>
concept ViewsFromTemporary = requires(Datagram datagram) { std::move(datagram).messages(); };
// ViewsFromHeld holds when messages() can be called through a const reference; ViewsFromTemporary
// holds when it can be called on an rvalue.
template <typename Datagram>
concept ViewsFromHeld = requires(const Datagram& datagram) { datagram.messages(); };
// Checked when compiling: calling messages() on a datagram that is an rvalue must not build, so a
// view can't be taken from a datagram about to be destroyed.
static_assert(ViewsFromHeld<OSCDatagram> && !ViewsFromTemporary<OSCDatagram>);

TEST(OSCArgument, ConversionsAsTheCommandsReadThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row gives the text, the integer and the float the commands read, with nullopt for a
    // refusal. Floats truncate toward zero (2.9 gives 2, -2.9 gives -2); inf and 1e30 have no
    // integer; a string takes a leading '+' but not a space; "0x10" and "1e3" give floats only;
    // "9223372036854775808", one past the int64 maximum, has no integer but still a float; symbols
    // convert to neither; a char gives its code, 65 for "A", but no float.
    struct Case {
        OSCArgument argument;
        QString text;
        std::optional<std::int64_t> integer;
        std::optional<float> number;
    } cases[] = {
        {OSCArgument::makeInt(42), "42", 42, 42.0f},
        {OSCArgument::makeFloat(2.9f), "2.9", 2, 2.9f},
        {OSCArgument::makeFloat(-2.9f), "-2.9", -2, -2.9f},
        {OSCArgument::makeFloat(1.0f), "1.0", 1, 1.0f},
        {OSCArgument::makeFloat(1e-5f), "1e-05", 0, 1e-5f},
        {OSCArgument::makeFloat(inf), "inf", std::nullopt, inf},
        {OSCArgument::makeDouble(1e30), "1e+30", std::nullopt, 1e30f},
        {OSCArgument::makeString("42"), "42", 42, 42.0f},
        {OSCArgument::makeString("+42"), "+42", 42, 42.0f},
        {OSCArgument::makeString(" 42"), " 42", std::nullopt, std::nullopt},
        {OSCArgument::makeString("4.2"), "4.2", std::nullopt, 4.2f},
        {OSCArgument::makeString("1e3"), "1e3", std::nullopt, 1000.0f},
        {OSCArgument::makeString("0x10"), "0x10", std::nullopt, 16.0f},
        {OSCArgument::makeString("abc"), "abc", std::nullopt, std::nullopt},
        {OSCArgument::makeString("9223372036854775808"), "9223372036854775808", std::nullopt, 9223372036854775808.0f},
        {OSCArgument::makeInt64(7), "7", 7, 7.0f},
        {OSCArgument::makeSymbol("42"), "42", std::nullopt, std::nullopt},
        {OSCArgument::makeChar("A"), "A", 65, std::nullopt},
        {OSCArgument::makeBool(true), "true", 1, 1.0f},
        {OSCArgument::makeNull(), "", std::nullopt, std::nullopt},
        {OSCArgument::makeImpulse(), "impulse", std::nullopt, std::nullopt},
        {OSCArgument::makeBlob("ab"), "<Blob 2 bytes>", std::nullopt, std::nullopt},
    };
    // The description is streamed after each check to say which argument failed.
    for (const Case& c : cases) {
        EXPECT_EQ(c.argument.stringValue(), c.text) << qPrintable(c.argument.description());
        EXPECT_EQ(c.argument.intValue(), c.integer) << qPrintable(c.argument.description());
        EXPECT_EQ(c.argument.floatValue(), c.number) << qPrintable(c.argument.description());
    }
    // Non-finite values pass the conversion unchanged; the commands refuse them.
    EXPECT_TRUE(std::isnan(*OSCArgument::makeFloat(nan).floatValue()));
    EXPECT_TRUE(std::isnan(*OSCArgument::makeString("nan").floatValue()));
    EXPECT_EQ(OSCArgument::makeFloat(nan).intValue(), std::nullopt);
    EXPECT_EQ(OSCArgument::makeFloat(nan).stringValue(), QStringLiteral("nan"));
    // Two NaN floats compare unequal, so argument equality follows float comparison rather than
    // the stored bits.
    EXPECT_NE(OSCArgument::makeFloat(nan), OSCArgument::makeFloat(nan));
}

// A message describes itself as its address and then each argument's description, separated by
// spaces; strings are quoted, int64 takes an L suffix, RGBA shows eight hex digits, a symbol takes
// a ':' prefix and a null inside an array reads "null".
TEST(OSCArgument, Descriptions)
{
    const OSCMessage m{"/a", {OSCArgument::makeInt(1), OSCArgument::makeString("x"), OSCArgument::makeInt64(2)}};
    EXPECT_EQ(m.description(), QStringLiteral("/a 1 \"x\" 2L"));
    EXPECT_EQ((OSCMessage{"/a", {OSCArgument::makeInt(1), OSCArgument::makeFloat(0.5f)}}).description(),
              QStringLiteral("/a 1 0.5"));
    EXPECT_EQ(OSCArgument::makeRGBA(0xAB).description(), QStringLiteral("<RGBA 0x000000AB>"));
    EXPECT_EQ(OSCArgument::makeMIDI(1, 2, 3, 4).description(), QStringLiteral("<MIDI p:1 s:2 d1:3 d2:4>"));
    EXPECT_EQ(OSCArgument::makeTimeTag(5).description(), QStringLiteral("<TimeTag 5>"));
    EXPECT_EQ(OSCArgument::makeSymbol("s").description(), QStringLiteral(":s"));
    EXPECT_EQ(OSCArgument::makeChar("c").description(), QStringLiteral("'c'"));
    EXPECT_EQ(OSCArgument::makeArray({OSCArgument::makeInt(1), OSCArgument::makeNull()}).description(),
              QStringLiteral("[1, null]"));
}

}  // namespace
}  // namespace tv::control
