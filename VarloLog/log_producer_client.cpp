#include "log_producer_client.h"

#include "log_api.h"
#include "log_producer_manager.h"

#include <cstdarg>
#include <cstring>
#include <vector>

// libcurl is loaded and initialised at the first transfer, on a sender thread (PCurlLibrary.h);
// the environment needs nothing before.
log_producer_result log_producer_env_init(void)
{
    return LOG_PRODUCER_OK;
}

void log_producer_env_destroy(void) { }

log_producer *create_log_producer(log_producer_config *config, send_done_callback send_done,
                                  void *user_param)
{
    if (!log_producer_config_is_valid(config))
        return nullptr;
    log_producer_manager *manager = create_log_producer_manager(config);
    if (manager == nullptr)
        return nullptr;
    // The manager's threads already run, but no log can reach them before the handle is returned,
    // so setting the callback here is early enough.
    manager->send_done_function = send_done;
    manager->user_param = user_param;

    log_producer_client *client = new log_producer_client{};
    client->private_data = manager;
    client->config = config;
    log_producer *producer = new log_producer{ client };
    vex_debug_log("create producer client success, config : %s", config->logstore);
    client->valid_flag.store(1);
    return producer;
}

void destroy_log_producer(log_producer *producer)
{
    if (producer == nullptr)
        return;
    log_producer_client *client = producer->root_client;
    // Cleared first so that new add calls are refused. Calls already past that check are not
    // waited for, so callers must have stopped by now.
    client->valid_flag.store(0);
    // The manager goes before the config because its teardown joins threads that still read the
    // config.
    destroy_log_producer_manager(client->private_data);
    destroy_log_producer_config(client->config);
    delete client;
    delete producer;
}

log_producer_client *get_log_producer_client(log_producer *producer, const char *config_name)
{
    if (producer == nullptr)
        return nullptr;
    return producer->root_client;
}

static bool client_usable(log_producer_client *client)
{
    return client != nullptr && client->valid_flag.load() != 0;
}

log_producer_result
log_producer_client_add_log_with_len(log_producer_client *client, int32_t pair_count,
                                     const char *const *keys, const size_t *key_lens,
                                     const char *const *values, const size_t *value_lens, int flush)
{
    if (!client_usable(client))
        return LOG_PRODUCER_INVALID;
    return log_producer_manager_add_log(client->private_data, pair_count, keys, key_lens, values,
                                        value_lens, flush);
}

log_producer_result log_producer_client_add_log(log_producer_client *client, int32_t kv_count, ...)
{
    if (!client_usable(client))
        return LOG_PRODUCER_INVALID;
    // kv_count counts strings, not pairs: 6 gives three pairs, while 5 gives two and the fifth
    // string is never read. Zero or less adds a log without pairs.
    const int32_t pair_count = kv_count > 0 ? kv_count / 2 : 0;
    std::vector<const char *> keys(static_cast<size_t>(pair_count));
    std::vector<const char *> values(static_cast<size_t>(pair_count));
    std::vector<size_t> key_lens(static_cast<size_t>(pair_count));
    std::vector<size_t> value_lens(static_cast<size_t>(pair_count));
    va_list args;
    va_start(args, kv_count);
    for (int32_t i = 0; i < pair_count; ++i) {
        const char *key = va_arg(args, const char *);
        const char *value = va_arg(args, const char *);
        // A null string is stored as an empty one, since strlen must not be given null.
        keys[i] = key != nullptr ? key : "";
        values[i] = value != nullptr ? value : "";
        key_lens[i] = strlen(keys[i]);
        value_lens[i] = strlen(values[i]);
    }
    va_end(args);
    return log_producer_manager_add_log(client->private_data, pair_count, keys.data(),
                                        key_lens.data(), values.data(), value_lens.data(), 0);
}

log_producer_result log_producer_client_add_raw_log_buffer(log_producer_client *client,
                                                           size_t log_bytes,
                                                           size_t compressed_bytes,
                                                           const unsigned char *raw_buffer)
{
    if (!client_usable(client) || raw_buffer == nullptr)
        return LOG_PRODUCER_INVALID;
    log_producer_manager_send_raw_buffer(client->private_data, log_bytes, compressed_bytes,
                                         raw_buffer);
    // Says only that the client was usable and the buffer not null; the result of the send itself
    // is not returned.
    return LOG_PRODUCER_OK;
}

void log_producer_client_network_recover(log_producer_client *client)
{
    if (client == nullptr)
        return;
    client->private_data->network_recover.store(1);
}
