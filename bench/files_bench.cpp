// The still-image host against Exiv2 on its own, per corpus file, in the same run:
//   exiv2_read        Exiv2's open and readMetadata (the baseline)
//   host_load         opening through the host (Exiv2's decoding, the segment layer, the
//                     mapping into the path model)
//   host_policy       host_load plus every encode operation and value query the dispatch
//                     table gives the file's format
//   exiv2_write       Exiv2's own write of one XMP change (xmp:Rating) into memory
//   host_render       the same change through the host, written into memory
//   host_save         the same through Save: a temporary file, the read-back check, fsync and
//                     rename (so it includes the disk)
//   edit_lock         taking and releasing the edit lock an in-place save holds (open, lock,
//                     stat, close): its share of host_save is what the lock adds to an edit
//   xmp_decode_exiv2  the XMP packets of all those files read into leaves by Exiv2's toolkit
//                     (under its process-wide lock), on 1 and 8 threads
//   xmp_decode        the same packets read by the own reader (no lock), on 1 and 8 threads
// The figures to read are host_policy / exiv2_read (goal: at most 2), host_save /
// exiv2_write and xmp_decode / xmp_decode_exiv2. MERIDEL_CORPUS_DIR points at the corpus; without
// it only a made file runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "exiv2/exiv2_baseline.h"
#include "exiv2/xmp_exiv2_decode.h"
#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel/records/rule_table.h"
#include "meridel_files/edit_lock.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"
#include "xmp/xmp_codec.h"

namespace {

using ipCOMNs::ComPtr;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ComPtr<CipPolicy_i> MakePolicy() {
    ComPtr<CipPolicyFactory_i> factory;
    ComPtr<CipPolicy_i> policy;
    if (CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()) == 0)
        factory->CreatePolicy(nullptr, nullptr, policy.put());
    return policy;
}

// Encode operations (0x8...) and value queries (0x4...) the table gives the format.
std::vector<std::uint32_t> OperationsFor(std::uint32_t format) {
    const std::vector<std::uint32_t>& table = meridel::tables::TableOperations();
    const std::set<std::uint32_t> all(table.begin(), table.end());
    std::vector<std::uint32_t> out;
    for (auto op : all)
        if (meridel::tables::BuiltInList(op, format) != nullptr) out.push_back(op);
    return out;
}

struct CorpusFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

void ExivRead(benchmark::State& state, const CorpusFile* file) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ipFilesNs::ExivOpenAndRead(file->bytes).ok());
}

void HostLoad(benchmark::State& state, const CorpusFile* file) {
    for (auto _ : state) {
        std::string error;
        auto f = ipFilesNs::OpenMemory(file->bytes, file->name, {}, &error);
        benchmark::DoNotOptimize(f.get());
    }
}

void HostPolicy(benchmark::State& state, const CorpusFile* file) {
    auto policy = MakePolicy();
    std::string error;
    auto probe = ipFilesNs::OpenMemory(file->bytes, file->name, {}, &error);
    if (!policy || !probe) {
        state.SkipWithError("cannot open");
        return;
    }
    const auto operations = OperationsFor(probe->Format());
    probe.reset();
    for (auto _ : state) {
        auto f = ipFilesNs::OpenMemory(file->bytes, file->name, {}, &error);
        for (auto op : operations) {
            ipHostNs::BinaryRecord* record = ipHostNs::CreateBinaryRecord();
            benchmark::DoNotOptimize(policy->Encode(op, f->Metadata(), record));
            record->Release();
        }
    }
    state.counters["operations"] = static_cast<double>(operations.size());
}

void ExivWrite(benchmark::State& state, const CorpusFile* file) {
    std::vector<std::uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(ipFilesNs::ExivWriteRating(file->bytes, 3, &out).ok());
}

void HostRender(benchmark::State& state, const CorpusFile* file) {
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        std::string error;
        auto f = ipFilesNs::OpenMemory(file->bytes, file->name, {}, &error);
        f->Metadata()->Put(u"/$(XMP)/xmp:Rating", ipHostNs::Value::String(u"3"));
        if (!ipFilesNs::Render(*f, &out).ok()) {
            state.SkipWithError("render failed");
            break;
        }
    }
}

void HostSave(benchmark::State& state, const CorpusFile* file) {
    const auto temp = std::filesystem::temp_directory_path() /
                      ("meridel-bench-" + std::to_string(::getpid()) + "-" +
                       std::filesystem::path(file->name).filename().string());
    for (auto _ : state) {
        std::string error;
        auto f = ipFilesNs::OpenMemory(file->bytes, file->name, {}, &error);
        f->Metadata()->Put(u"/$(XMP)/xmp:Rating", ipHostNs::Value::String(u"3"));
        auto saved = ipFilesNs::Save(*f, {temp, false});
        if (!saved.ok()) {
            state.SkipWithError(saved.message.c_str());
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove(temp, ec);
}

void EditLockTaken(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("meridel-bench-lock-" + std::to_string(::getpid()) + ".jpg");
    std::ofstream(path) << "x";
    for (auto _ : state) {
        std::string error;
        auto lock = ipFilesNs::EditLock::Acquire(path, std::chrono::milliseconds(0), &error);
        if (!lock) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::vector<std::string>& Packets() {
    static std::vector<std::string> packets;
    return packets;
}

template <ipFilesNs::Status (*Decode)(std::string_view, std::vector<ipFilesNs::XmpLeaf>*)>
void XmpDecode(benchmark::State& state) {
    std::size_t leaves = 0;
    for (auto _ : state) {
        for (const auto& packet : Packets()) {
            std::vector<ipFilesNs::XmpLeaf> out;
            benchmark::DoNotOptimize(Decode(packet, &out).ok());
            leaves += out.size();
        }
    }
    state.counters["packets"] = static_cast<double>(Packets().size());
    state.counters["leaves"] =
        benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsRate);
}

bool IsStill(const std::string& name) {
    for (const char* prefix : {"jpeg-", "tiff-", "dng-", "cr2-", "nef-", "arw-", "rw2-"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

std::vector<CorpusFile>& Files() {
    static std::vector<CorpusFile> files;
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path corpus = MERIDEL_CORPUS_DIR;
    if (std::filesystem::is_directory(corpus, ec)) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(corpus, ec))
            if (IsStill(e.path().filename().string()))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& n : names)
            Files().push_back({n, ReadBytes(corpus / n)});
    }
    for (const auto& f : Files()) {
        std::string error;
        auto probe = ipFilesNs::OpenMemory(f.bytes, f.name, {}, &error);
        if (!probe || !ipFilesNs::ExivOpenAndRead(f.bytes).ok()) continue;  // nothing to compare
        if (auto packet = probe->Metadata()->Packet()) Packets().push_back(*packet);
        const bool writable = probe->WriteRefusal().empty();
        benchmark::RegisterBenchmark(("exiv2_read/" + f.name).c_str(), ExivRead, &f);
        benchmark::RegisterBenchmark(("host_load/" + f.name).c_str(), HostLoad, &f);
        benchmark::RegisterBenchmark(("host_policy/" + f.name).c_str(), HostPolicy, &f);
        if (writable) {
            benchmark::RegisterBenchmark(("exiv2_write/" + f.name).c_str(), ExivWrite, &f);
            benchmark::RegisterBenchmark(("host_render/" + f.name).c_str(), HostRender, &f);
            benchmark::RegisterBenchmark(("host_save/" + f.name).c_str(), HostSave, &f);
        }
    }
    benchmark::RegisterBenchmark("edit_lock/one_file", EditLockTaken);
    if (!Packets().empty()) {
        for (int threads : {1, 8}) {
            benchmark::RegisterBenchmark("xmp_decode_exiv2/all",
                                         XmpDecode<ipFilesNs::DecodeXmpWithExiv2>)
                ->Threads(threads)
                ->UseRealTime();
            benchmark::RegisterBenchmark("xmp_decode/all", XmpDecode<ipFilesNs::DecodeXmp>)
                ->Threads(threads)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
