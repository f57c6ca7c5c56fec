#include "log_producer_binding.h"

#include "PInstallSettings.h"
#include "log_api.h"

#include <QByteArray>

#include <cstdio>

std::atomic<log_producer *> producer{ nullptr };

// Buffers the producer gave up at its destroy, as its callbacks report them.
static std::atomic<int32_t> given_up{ 0 };

// A setting found nowhere stays absent in the configuration, so the validity test refuses it.
static QByteArray setting(const char *key)
{
    return PInstallSettings::value(QString::fromLatin1(key)).toUtf8();
}

static const char *present_or_absent(const QByteArray &value)
{
    // The result points into the array's own storage, so the array has to outlive its use.
    return value.isEmpty() ? nullptr : value.constData();
}

int32_t log_producer_init(void)
{
    if (log_producer_env_init() != LOG_PRODUCER_OK)
        return -1;

    const QByteArray endpoint = setting(PInstallKeys::LogEndpoint);
    const QByteArray project = setting(PInstallKeys::LogProject);
    const QByteArray accessId = setting(PInstallKeys::LogAccessKeyId);
    QByteArray accessKey = setting(PInstallKeys::LogAccessKeySecret);

    log_producer_config *config = create_log_producer_config();
    log_producer_config_set_endpoint(config, present_or_absent(endpoint));
    log_producer_config_set_project(config, present_or_absent(project));
    log_producer_config_set_logstore(config, LOGSTORE_NAME);
    log_producer_config_set_access_id(config, present_or_absent(accessId));
    log_producer_config_set_access_key(config, present_or_absent(accessKey));
    // Overwrites the local secret once it is handed over, which is why this array is not const. It
    // must stay behind the setter, which is given these same bytes.
    accessKey.fill('\0');
    log_producer_config_set_packet_log_bytes(config, 4 * 1024 * 1024);
    log_producer_config_set_packet_log_count(config, 4096);
    log_producer_config_set_packet_timeout(config, 3000);
    log_producer_config_set_max_buffer_limit(config, 64 * 1024 * 1024);
    log_producer_config_set_send_thread_count(config, 4);

    log_producer *created = create_log_producer(config, on_log_send_done, nullptr);
    // On failure the configuration is still this function's to release, followed by the
    // environment, in reverse order of their creation.
    if (created == nullptr) {
        destroy_log_producer_config(config);
        log_producer_env_destroy();
        printf("create log producer by config fail \n");
        fflush(stdout);
        return -2;
    }
    // Published last, so a post on another thread finds either nullptr or a finished producer.
    producer.store(created);
    return 0;
}

int on_log_send_done(const char *config_name, log_producer_result result, size_t log_bytes,
                     size_t compressed_bytes, const char *req_id, const char *error_message,
                     int32_t idle, void *user_param)
{
    if (result == LOG_PRODUCER_SEND_EXIT_BUFFERED)
        given_up.fetch_add(1);
    int printed;
    if (result == LOG_PRODUCER_OK)
        printed = printf("send success, config : %s, result : %d, log bytes : %d, compressed bytes "
                         ": %d, request id : %s \n",
                         config_name, result, static_cast<int>(log_bytes),
                         static_cast<int>(compressed_bytes), req_id != nullptr ? req_id : "");
    else
        printed = printf("send fail, config : %s, result : %d, log bytes : %d, compressed bytes : "
                         "%d, request id : %s, error message : %s\n",
                         config_name, result, static_cast<int>(log_bytes),
                         static_cast<int>(compressed_bytes), req_id != nullptr ? req_id : "",
                         error_message != nullptr ? error_message : "");
    fflush(stdout);
    return printed;
}

void log_producer_deinit(void)
{
    // The exchange takes the pointer out in one step: of two callers only one destroys the
    // producer, and posts that begin later are refused.
    log_producer *current = producer.exchange(nullptr);
    if (current == nullptr)
        return;
    destroy_log_producer(current);
    log_producer_env_destroy();
}

int32_t log_producer_deinit_within(int32_t timeout_ms)
{
    // The teardown's last steps (joining the threads) need a little time after the deadline.
    const int64_t deadline = log_steady_ms() + (timeout_ms > 400 ? timeout_ms - 300 : timeout_ms);
    given_up.store(0);
    log_set_transfer_deadline(deadline);
    log_producer_deinit();
    log_set_transfer_deadline(0);
    return given_up.load();
}

// The running producer's client; nullptr with the post's result (-1 no producer, -2 no client).
static log_producer_client *current_client(int32_t *refused)
{
    log_producer *current = producer.load();
    if (current == nullptr) {
        *refused = -1;
        return nullptr;
    }
    log_producer_client *client = get_log_producer_client(current, nullptr);
    if (client == nullptr) {
        printf("create log producer client by config fail \n");
        fflush(stdout);
        *refused = -2;
    }
    return client;
}

int32_t log_producer_post_logs_with_len(int32_t pair_count, const char *const *keys,
                                        const size_t *key_lengths, const char *const *values,
                                        const size_t *value_lengths, int flush)
{
    int32_t refused = 0;
    log_producer_client *client = current_client(&refused);
    if (client == nullptr)
        return refused;
    // The client's result is passed on as it is; the defined codes are 0 to 10, so they stay apart
    // from -1 and -2.
    return log_producer_client_add_log_with_len(client, pair_count, keys, key_lengths, values,
                                                value_lengths, flush);
}

int32_t log_producer_post_logs_16pair(const char *key1, const char *value1, const char *key2,
                                      const char *value2, const char *key3, const char *value3,
                                      const char *key4, const char *value4, const char *key5,
                                      const char *value5, const char *key6, const char *value6,
                                      const char *key7, const char *value7, const char *key8,
                                      const char *value8, const char *key9, const char *value9,
                                      const char *key10, const char *value10, const char *key11,
                                      const char *value11, const char *key12, const char *value12,
                                      const char *key13, const char *value13, const char *key14,
                                      const char *value14, const char *key15, const char *value15,
                                      const char *key16, const char *value16)
{
    int32_t refused = 0;
    log_producer_client *client = current_client(&refused);
    if (client == nullptr)
        return refused;
    // The count covers keys and values together: 16 pairs make 32 arguments.
    const log_producer_result rst = log_producer_client_add_log(
        client, 32, key1, value1, key2, value2, key3, value3, key4, value4, key5, value5, key6,
        value6, key7, value7, key8, value8, key9, value9, key10, value10, key11, value11, key12,
        value12, key13, value13, key14, value14, key15, value15, key16, value16);
    if (rst != LOG_PRODUCER_OK) {
        printf("add log error %d \n", rst);
        fflush(stdout);
        // Unlike the call with lengths, this one folds a failure of the client into -3 and leaves
        // the code itself to the printed line.
        return -3;
    }
    return 0;
}
