// Throughput of hybrid encryption and of the packet text form on large payloads.
#include "crypto/AsymmetricCipher.h"
#include "crypto/CryptoPacketConverter.h"
#include "crypto/RSAKeyPair.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using rq7150::AsymmetricCipher;
using rq7150::Bytes;
using rq7150::CryptoPacket;
using rq7150::CryptoPacketConverter;
using rq7150::RSAKeyPair;

// The pair is generated at the first call and then shared, so benchmarks do not pay for RSA key
// generation again. Initialisation of a local static is thread-safe in C++.
const RSAKeyPair& keyPair() {
    static const RSAKeyPair pair = RSAKeyPair::generate();
    return pair;
}

// Fills the payload from a xorshift generator with a fixed seed, so runs work on the same bytes.
// The seed must not be zero: shifts and XORs would then give zero for ever.
Bytes payloadOf(std::size_t size) {
    Bytes payload(size);
    std::uint32_t state = 2463534242U;
    for (std::uint8_t& byte : payload) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return payload;
}

void encrypt(benchmark::State& state) {
    keyPair();  // the key pair is made once, outside the timing
    const Bytes payload = payloadOf(static_cast<std::size_t>(state.range(0)));
    // Timing begins when this loop starts, which leaves the payload above it unmeasured.
    // DoNotOptimize keeps the compiler from dropping a result that nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(AsymmetricCipher().encrypt(payload, keyPair().publicKey()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void decrypt(benchmark::State& state) {
    // The packet is encrypted before the loop and reused, so the figure covers decryption alone.
    // This also makes the key pair exist before timing begins.
    const CryptoPacket packet =
        AsymmetricCipher().encrypt(payloadOf(static_cast<std::size_t>(state.range(0))), keyPair().publicKey());
    for (auto _ : state) benchmark::DoNotOptimize(AsymmetricCipher().decrypt(packet, keyPair().privateKey()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void packetToText(benchmark::State& state) {
    const CryptoPacket packet =
        AsymmetricCipher().encrypt(payloadOf(static_cast<std::size_t>(state.range(0))), keyPair().publicKey());
    for (auto _ : state) benchmark::DoNotOptimize(CryptoPacketConverter::convert(packet));
    // Throughput counts payload bytes, not characters of text. The text is about a third longer,
    // so rates stay comparable with those for encryption.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void textToPacket(benchmark::State& state) {
    const std::string text = CryptoPacketConverter::convert(
        AsymmetricCipher().encrypt(payloadOf(static_cast<std::size_t>(state.range(0))), keyPair().publicKey()));
    // The same name converts both ways; the argument type picks the overload, here text to packet.
    for (auto _ : state) benchmark::DoNotOptimize(CryptoPacketConverter::convert(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The shift is done in 64 bits to match the argument type of the benchmarks: 1 << 20 is 1048576
// bytes.
constexpr std::int64_t oneMiB = std::int64_t{1} << 20;
constexpr std::int64_t sixteenMiB = std::int64_t{16} << 20;

// Two sizes show whether the cost per byte holds as payloads grow; at the smaller one the single
// RSA operation weighs more.
BENCHMARK(encrypt)->Arg(oneMiB)->Arg(sixteenMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(decrypt)->Arg(oneMiB)->Arg(sixteenMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(packetToText)->Arg(sixteenMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(textToPacket)->Arg(sixteenMiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
