// Log producer throughput: records through log_producer_client_add_log_with_len (13 fields, as
// a usage record has them) with the flusher and senders delivering to a local HTTP server, and
// the LZ4 serialisation stage against a bare LZ4_compress_default of the same bytes.

#include "TestHttpServer.h"

#include "log_builder.h"
#include "log_producer_client.h"
#include "log_producer_manager.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The pointer and length arrays, in the form the C interface takes, refer to the strings held in
// keys and values. Whoever changes a string must refresh its pointer and length. A copy of a
// Record would still point into the original's strings.
struct Record
{
    std::vector<std::string> keys, values;
    std::vector<const char *> keyPtrs, valuePtrs;
    std::vector<size_t> keyLens, valueLens;

    Record()
    {
        const std::vector<std::pair<std::string, std::string>> fields = {
            { "udid", "3F2504E0-4F89-11D3-9A0C-0305E82C3301" },
            { "version", "2.0.0.8" },
            { "args", "/Applications/TevBrowser.app/Contents/MacOS/TevBrowser" },
            { "processPath", "/Applications/TevBrowser.app/Contents/MacOS" },
            { "processName", "TevBrowser" },
            { "pid", "48213" },
            { "hostName", "warehouse-ws-017.local" },
            { "warehouseId", "1204" },
            { "warehouseName", "North Distribution Centre" },
            { "localIp", "192.168.31.117" },
            { "mac", "a4:83:e7:1c:22:9f,a4:83:e7:1c:22:a0" },
            { "event", "windowStateChanged" },
            { "state", "maximized" },
        };
        for (const auto &f : fields) {
            keys.push_back(f.first);
            values.push_back(f.second);
        }
        // A separate pass, because pointers taken while the vectors still grow would not last:
        // growth moves the strings, and a short string keeps its characters inside the object
        // itself.
        for (size_t i = 0; i < keys.size(); ++i) {
            keyPtrs.push_back(keys[i].data());
            valuePtrs.push_back(values[i].data());
            keyLens.push_back(keys[i].size());
            valueLens.push_back(values[i].size());
        }
    }
};

void BM_AddLogWithLen(benchmark::State &state)
{
    log_producer_env_init();
    tevtest::TestHttpServer server;
    tevtest::TestHttpReply ok;
    ok.headers.append(qMakePair(QByteArray("x-log-requestid"), QByteArray("BENCH")));
    // Every request gets the same reply, so the server's share of the cost stays even.
    server.setHandler([ok](const tevtest::TestHttpRequest &) { return ok; });
    if (!server.start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    log_producer_config *config = create_log_producer_config();
    const std::string endpoint = "localhost:" + std::to_string(server.port());
    log_producer_config_set_endpoint(config, endpoint.c_str());
    log_producer_config_set_project(config, "bench");
    log_producer_config_set_logstore(config, "verbose");
    log_producer_config_set_access_id(config, "id");
    log_producer_config_set_access_key(config, "key");
    log_producer_config_set_packet_log_bytes(config, 4 * 1024 * 1024);
    log_producer_config_set_packet_log_count(config, 4096);
    log_producer_config_set_packet_timeout(config, 3000);
    // The buffer limit is sixteen times the packet limit of 4 MiB, so several packets can wait
    // while the four send threads work.
    log_producer_config_set_max_buffer_limit(config, 64 * 1024 * 1024);
    log_producer_config_set_send_thread_count(config, 4);
    log_producer *producer = create_log_producer(config, nullptr, nullptr);
    log_producer_client *client = get_log_producer_client(producer, nullptr);

    Record record;
    int64_t accepted = 0, refused = 0;
    for (auto _ : state) {
        const log_producer_result rst = log_producer_client_add_log_with_len(
            client, 13, record.keyPtrs.data(), record.keyLens.data(), record.valuePtrs.data(),
            record.valueLens.data(), 0);
        // A record may be turned away when it comes faster than it is sent. Refusals are counted
        // apart, and the reported rate covers accepted records only.
        if (rst == LOG_PRODUCER_OK)
            ++accepted;
        else
            ++refused;
    }
    state.SetItemsProcessed(accepted);
    state.counters["refused"] = static_cast<double>(refused);
    // The producer goes before the server stops, so that anything it still sends finds a listener.
    // Both steps lie outside the timed loop.
    destroy_log_producer(producer);
    server.stop();
}
// Measured by the wall clock, because sending happens on other threads whose work the calling
// thread's CPU time would not show.
BENCHMARK(BM_AddLogWithLen)->MinTime(2.0)->UseRealTime();

// One group as the program fills it: 4096 records of 13 fields, tags and pack id.
log_group *makeFullGroup()
{
    // The caller owns the returned group and releases it with log_group_destroy.
    Record record;
    log_group *group = log_group_create();
    // The fixed seed gives the same records on each call, so both LZ4 benchmarks compress equal
    // content.
    uint32_t seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        // Values that differ from record to record, as process ids and event details do.
        seed = seed * 1103515245u + 12345u;
        // The longest text is 8 hex digits, a dash and 5 digits, 14 characters and the closing
        // zero.
        char detail[32];
        snprintf(detail, sizeof detail, "%08x-%u", seed, (seed >> 8) % 100000);
        // Index 5 is "pid" and index 12 is "state" in Record's field list, so reordering that list
        // changes what varies here. The pids run from 40000 to 40096 and then repeat.
        record.values[5] = std::to_string(40000 + i % 97);
        record.values[12] = detail;
        // Assigning a string may move its characters and change its length, so both are taken
        // again for each record.
        record.valuePtrs[5] = record.values[5].data();
        record.valueLens[5] = record.values[5].size();
        record.valuePtrs[12] = record.values[12].data();
        record.valueLens[12] = record.values[12].size();
        // Fifty records share one second: records 0 to 49 get 1700000000, and the last, 4095, gets
        // 81 seconds more.
        add_log_full(group, 1700000000 + i / 50, 13, record.keyPtrs.data(), record.keyLens.data(),
                     record.valuePtrs.data(), record.valueLens.data());
    }
    add_source(group, "undefined", 9);
    add_pack_id(group, "0123456789ABCDEF", 16, 7);
    return group;
}

void BM_SerializeLz4Stage(benchmark::State &state)
{
    log_group *group = makeFullGroup();
    const char *data = nullptr;
    // Serialised once without compression, to learn the size on which the byte rate is based.
    const uint32_t raw = serialize_to_proto_buf_with_malloc(group, &data);
    for (auto _ : state) {
        // The result buffer is obtained and freed in each pass, so its allocation is part of the
        // measured cost.
        lz4_log_buf *buf = serialize_to_proto_buf_with_malloc_lz4(group);
        benchmark::DoNotOptimize(buf);
        free_lz4_log_buf(buf);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * raw);
    log_group_destroy(group);
}
BENCHMARK(BM_SerializeLz4Stage);

void BM_BareLz4CompressDefault(benchmark::State &state)
{
    log_group *group = makeFullGroup();
    const char *data = nullptr;
    const uint32_t raw = serialize_to_proto_buf_with_malloc(group, &data);
    // The copy gives the loop input of its own, so the group can be destroyed before timing
    // starts.
    const std::string bytes(data, raw);
    log_group_destroy(group);
    // The largest size LZ4 can produce for this input, so compression cannot fail for want of
    // room, even on data that does not shrink.
    const int bound = LZ4_compressBound(static_cast<int>(raw));
    for (auto _ : state) {
        // Allocated inside the loop to match the other benchmark, where each pass also gets and
        // frees a buffer.
        char *out = static_cast<char *>(malloc(static_cast<size_t>(bound)));
        const int n = LZ4_compress_default(bytes.data(), out, static_cast<int>(raw), bound);
        benchmark::DoNotOptimize(n);
        free(out);
    }
    // Counts input bytes, not compressed ones, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * raw);
}
BENCHMARK(BM_BareLz4CompressDefault);

} // namespace
