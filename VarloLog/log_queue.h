#pragma once

// Bounded ring of opaque items with a timed blocking pop. The queue never owns its items.

#include "log_multi_thread.h"

#include <cstdint>

struct log_queue
{
    void **data; // slots, in the same allocation as the queue
    int64_t head; // items taken so far
    int64_t tail; // items put so far
    int32_t size; // capacity
    CRITICALSECTION lock;
    COND not_empty_cond;
};

log_queue *log_queue_create(int32_t max_size);
void log_queue_destroy(log_queue *queue);
int32_t log_queue_size(log_queue *queue);
int32_t log_queue_isfull(log_queue *queue);
// 0 when stored; -1 when full (the item stays the caller's).
int32_t log_queue_push(log_queue *queue, void *data);
// The oldest item, waiting once for at most waitMs when empty; nullptr when none came.
void *log_queue_pop(log_queue *queue, int32_t waitMs);
void *log_queue_trypop(log_queue *queue);
