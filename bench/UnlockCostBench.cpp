// What one password guess costs, for the program and for an attacker with a
// copy of the file, in both container formats (one core each):
//
//   strong format (2)      one Argon2id key derivation at the default cost
//                          (StrongCipher::derive: 2 passes over 256 MiB, then
//                          the three subkeys), as one unlock runs it
//   compatible format (1)  the password check as DataLib::verifyPassword runs
//                          it: the check record decoded from Base64, decrypted
//                          with AES-256-CBC under the password's key, and
//                          compared with the password's UTF-16LE bytes
//   compatible, lean       the same without the Base64 step (an attacker
//                          decodes the record once): key, AES, comparison
//
// "guesses/s" is the number of passwords one core tests per second of its
// own time (CPU time, so that other work on a shared machine counts less; for
// the strong format 1 / derivation time). "peak RSS MiB" is the process's largest
// resident size so far, which for the derivation is about its memory cost.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/StrongCipher.h"

namespace {

constexpr const char16_t* kPassword = u"benchmark password";

void fail(benchmark::State& state, const char* what, int code)
{
    state.SkipWithError((std::string(what) + " failed: " + std::to_string(code)).c_str());
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss counts KiB
}

void reportGuesses(benchmark::State& state)
{
    state.counters["guesses/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The password's UTF-16LE bytes, which the check record holds.
ByteBuffer utf16le(const DLString& password)
{
    ByteBuffer bytes(static_cast<size_t>(password.length()) * 2);
    for (int i = 0; i < password.length(); ++i) {
        bytes[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(password.at(i) & 0xFF);
        bytes[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(password.at(i) >> 8);
    }
    return bytes;
}

// Compares without stopping at the first difference, as the program does.
bool sameBytes(const ByteBuffer& a, const ByteBuffer& b) noexcept
{
    if (a.size() != b.size())
        return false;
    uint8_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

void BM_StrongKeyDerivation(benchmark::State& state)
{
    ProtectionHeader header = ProtectionHeader::fresh();
    header.newSalt(); // the default cost, unless KESTROVA_KDF_COST says otherwise
    header.setPasswordTag({});
    const DLString password(kPassword);
    for (auto _ : state) {
        StrongCipher keys;
        if (const int rc = keys.derive(password, header); rc != 0) {
            fail(state, "derive", rc);
            return;
        }
        benchmark::DoNotOptimize(keys.hasKeys());
    }
    reportGuesses(state);
    state.counters["passes"] = header.ops();
    state.counters["memory MiB"] = static_cast<double>(header.memoryKiB()) / 1024.0;
    state.counters["peak RSS MiB"] = peakResidentMiB();
}

// A wrong guess costs the same as the right one: the derivation runs whole
// before the password tag can be compared.
void BM_StrongKeyDerivationAndTag(benchmark::State& state)
{
    ProtectionHeader header = ProtectionHeader::fresh();
    header.newSalt();
    header.setPasswordTag({});
    const DLString password(kPassword);
    {
        StrongCipher keys;
        if (const int rc = keys.derive(password, header); rc != 0) {
            fail(state, "derive", rc);
            return;
        }
        header.setPasswordTag(keys.passwordTag(header));
    }
    const DLString guess(u"benchmark passwore");
    for (auto _ : state) {
        StrongCipher keys;
        if (const int rc = keys.derive(guess, header); rc != 0) {
            fail(state, "derive", rc);
            return;
        }
        benchmark::DoNotOptimize(keys.checkPasswordTag(header));
    }
    reportGuesses(state);
}

void BM_CompatiblePasswordCheck(benchmark::State& state)
{
    const DLString password(kPassword);
    const ByteBuffer expected = utf16le(password);
    ByteBuffer record;
    {
        DLCrypt crypt;
        if (const int rc = crypt.encryptToText(password, expected.data(), expected.size(), record); rc != 0) {
            fail(state, "encryptToText", rc);
            return;
        }
    }
    bool accepted = false;
    for (auto _ : state) {
        DLCrypt crypt;
        ByteBuffer plain;
        const int rc = crypt.decryptFromText(password, record, plain);
        accepted = rc == 0 && sameBytes(plain, expected);
        benchmark::DoNotOptimize(accepted);
    }
    if (!accepted)
        state.SkipWithError("the check record did not take its own password");
    reportGuesses(state);
}

void BM_CompatiblePasswordCheck_Lean(benchmark::State& state)
{
    const DLString password(kPassword);
    const ByteBuffer expected = utf16le(password);
    ByteBuffer cipher;
    {
        DLCrypt crypt;
        if (const int rc = crypt.setPassword(password); rc != 0) {
            fail(state, "setPassword", rc);
            return;
        }
        if (const int rc = crypt.encryptBuffer(expected, cipher); rc != 0) {
            fail(state, "encryptBuffer", rc);
            return;
        }
    }
    DLCrypt crypt; // one context for all guesses, as a guessing loop keeps it
    ByteBuffer plain;
    bool accepted = false;
    for (auto _ : state) {
        accepted =
            crypt.setPassword(password) == 0 && crypt.decryptBuffer(cipher, plain) == 0 && sameBytes(plain, expected);
        benchmark::DoNotOptimize(accepted);
    }
    if (!accepted)
        state.SkipWithError("the check record did not take its own password");
    reportGuesses(state);
}

} // namespace

BENCHMARK(BM_StrongKeyDerivation)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_StrongKeyDerivationAndTag)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CompatiblePasswordCheck)->Unit(benchmark::kNanosecond)->MinTime(1.0);
BENCHMARK(BM_CompatiblePasswordCheck_Lean)->Unit(benchmark::kNanosecond)->MinTime(1.0);
