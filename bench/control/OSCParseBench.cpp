// OSC parsing against a plain copy of the same bytes into a new buffer:
// "/tessaro/take", a message of six arguments and a bundle of 16 messages.
// The parse is the server's: the datagram indexed in place. Prints
// nanoseconds per datagram for both and their ratio (goal: at most 10 for a
// message, 20 for the bundle), and for reference the parse that copies
// every element out.

#include "control/osc/OSCParser.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using tv::control::OSCArgument;
using tv::control::OSCParser;

constexpr int kIterations = 200000;
constexpr int kRounds = 7;

template <typename Work>
double nanosecondsPerCall(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i)
        work();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / kIterations;
}

QByteArray bundleOf16()
{
    QByteArray out("#bundle\0", 8);
    out += QByteArray(8, '\0');
    for (int n = 0; n < 16; ++n) {
        const QByteArray element = OSCParser::encodeMessage(QStringLiteral("/tessaro/cue/volume"),
                                                            {OSCArgument::makeFloat(0.01f * float(n))});
        const quint32 size = qToBigEndian(quint32(element.size()));
        out.append(reinterpret_cast<const char*>(&size), 4);
        out += element;
    }
    return out;
}

}  // namespace

int main()
{
    const struct {
        const char* name;
        double goal;
        QByteArray bytes;
    } shapes[] = {
        {"take", 10.0, OSCParser::encodeMessage(QStringLiteral("/tessaro/take"), {})},
        {"six arguments", 10.0,
         OSCParser::encodeMessage(QStringLiteral("/compositor/layer/1/opacity"),
                                  {OSCArgument::makeInt(1), OSCArgument::makeFloat(0.5f),
                                   OSCArgument::makeString(QStringLiteral("cue")), OSCArgument::makeDouble(2.5),
                                   OSCArgument::makeBool(true), OSCArgument::makeInt64(7)})},
        {"bundle of 16", 20.0, bundleOf16()},
    };
    std::printf("%-14s %8s %12s %12s %8s %6s %12s\n", "datagram", "bytes", "parse ns", "copy ns", "ratio", "goal",
                "owned ns");
    for (const auto& shape : shapes) {
        std::size_t sink = 0;
        // The three take turns round by round, so a busy machine weighs on
        // each alike; the best round of each counts.
        double parse = 1e300;
        double owned = 1e300;
        double copy = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            parse = std::min(parse, nanosecondsPerCall([&] {
                                 const auto packet = OSCParser::read(shape.bytes);
                                 sink += packet.index();
                             }));
            owned = std::min(owned, nanosecondsPerCall([&] {
                                 const auto packet = OSCParser::parse(shape.bytes);
                                 sink += packet.index();
                             }));
            copy = std::min(copy, nanosecondsPerCall([&] {
                                auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(shape.bytes.size()));
                                std::memcpy(buffer.get(), shape.bytes.constData(),
                                            static_cast<std::size_t>(shape.bytes.size()));
                                sink += static_cast<unsigned char>(buffer[0]);
                                asm volatile("" : : "r"(buffer.get()) : "memory");
                            }));
        }
        std::printf("%-14s %8lld %12.1f %12.1f %8.1f %6.0f %12.1f%s\n", shape.name,
                    static_cast<long long>(shape.bytes.size()), parse, copy, parse / copy, shape.goal, owned,
                    sink == 0 ? " " : "");
    }
    return 0;
}
