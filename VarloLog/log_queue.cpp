/*
 * Passes pointers between threads in first-in, first-out order under one lock. The head and tail
 * counters only grow: their difference is the fill level, and each modulo the capacity gives a
 * slot.
 */
#include "log_queue.h"

#include "log_define.h"

#include <cstdlib>

log_queue *log_queue_create(int32_t max_size)
{
    // The capacity is a modulo divisor, so it must not be 0.
    if (max_size < 1)
        max_size = 1;
    void *memory = malloc(sizeof(log_queue) + sizeof(void *) * static_cast<size_t>(max_size));
    LOG_CHECK(memory != nullptr);
    log_queue *queue = static_cast<log_queue *>(memory);
    queue->data = reinterpret_cast<void **>(queue + 1);
    queue->head = 0;
    queue->tail = 0;
    queue->size = max_size;
    queue->lock = CreateCriticalSection();
    queue->not_empty_cond = CreateCond();
    return queue;
}

// Items still queued are not freed, and no thread may be using the queue any more.
void log_queue_destroy(log_queue *queue)
{
    if (queue == nullptr)
        return;
    ReleaseCriticalSection(queue->lock);
    DeleteCond(queue->not_empty_cond);
    free(queue);
}

// A snapshot; other threads may change it once the lock is released.
int32_t log_queue_size(log_queue *queue)
{
    CS_ENTER(queue->lock);
    const int32_t len = static_cast<int32_t>(queue->tail - queue->head);
    CS_LEAVE(queue->lock);
    return len;
}

int32_t log_queue_isfull(log_queue *queue)
{
    CS_ENTER(queue->lock);
    const int32_t full = queue->tail - queue->head == queue->size;
    CS_LEAVE(queue->lock);
    return full;
}

int32_t log_queue_push(log_queue *queue, void *data)
{
    CS_ENTER(queue->lock);
    if (queue->tail - queue->head == queue->size) {
        CS_LEAVE(queue->lock);
        return -1;
    }
    // With capacity 4 and tail 5, the item goes into slot 1.
    queue->data[queue->tail++ % queue->size] = data;
    CS_LEAVE(queue->lock);
    COND_SIGNAL(queue->not_empty_cond);
    return 0;
}

void *log_queue_pop(log_queue *queue, int32_t waitMs)
{
    CS_ENTER(queue->lock);
    // There is no wait loop, so an early wake-up or a faster consumer can yield nullptr before
    // waitMs has passed.
    if (queue->tail == queue->head)
        COND_WAIT_TIME(queue->not_empty_cond, queue->lock, waitMs);
    void *result = nullptr;
    if (queue->tail > queue->head)
        result = queue->data[queue->head++ % queue->size];
    CS_LEAVE(queue->lock);
    return result;
}

void *log_queue_trypop(log_queue *queue)
{
    CS_ENTER(queue->lock);
    void *result = nullptr;
    if (queue->tail > queue->head)
        result = queue->data[queue->head++ % queue->size];
    CS_LEAVE(queue->lock);
    return result;
}
