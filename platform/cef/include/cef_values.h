#pragma once

// Engine value containers: lists (the argument lists of process messages), dictionaries and
// binary blobs. Values are stored by copy: setting a list, dictionary or binary entry stores a
// copy of it, while the getters return a handle into the stored entry, so changes made through
// that handle change the container. None of these objects is thread-safe.

#include "include/cef_base.h"
#include "include/cef_string.h"

#include <cstddef>
#include <vector>

enum CefValueType {
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};

class CefBinaryValue : public virtual CefBaseRefCounted
{
public:
    // A copy of size bytes at data; null when data is null.
    static CefRefPtr<CefBinaryValue> Create(const void *data, size_t data_size);

    virtual bool IsValid() = 0;
    virtual CefRefPtr<CefBinaryValue> Copy() = 0;
    virtual bool IsEqual(CefRefPtr<CefBinaryValue> that) = 0;
    virtual size_t GetSize() = 0;
    // Copies up to buffer_size bytes starting at data_offset; returns the number copied.
    virtual size_t GetData(void *buffer, size_t buffer_size, size_t data_offset) = 0;
};

class CefDictionaryValue;

class CefListValue : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefListValue> Create();

    virtual bool IsValid() = 0;
    virtual bool IsReadOnly() = 0;
    // Deep copy.
    virtual CefRefPtr<CefListValue> Copy() = 0;
    // Same size and equal entries, compared deeply.
    virtual bool IsEqual(CefRefPtr<CefListValue> that) = 0;

    // Growing pads with null entries; shrinking drops the entries at the end.
    virtual bool SetSize(size_t size) = 0;
    virtual size_t GetSize() = 0;
    virtual bool Clear() = 0;
    virtual bool Remove(size_t index) = 0;
    // VTYPE_INVALID for an index outside the list.
    virtual CefValueType GetType(size_t index) = 0;

    // Getters give false, 0, 0.0, an empty string or null for an index outside the list or an
    // entry of another type; GetDouble also reads an int entry.
    virtual bool GetBool(size_t index) = 0;
    virtual int GetInt(size_t index) = 0;
    virtual double GetDouble(size_t index) = 0;
    virtual CefString GetString(size_t index) = 0;
    virtual CefRefPtr<CefBinaryValue> GetBinary(size_t index) = 0;
    virtual CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) = 0;
    virtual CefRefPtr<CefListValue> GetList(size_t index) = 0;

    // Setters grow the list (null padding) when index is at or past its end; a null value argument
    // stores null. They fail only on a read-only list.
    virtual bool SetNull(size_t index) = 0;
    virtual bool SetBool(size_t index, bool value) = 0;
    virtual bool SetInt(size_t index, int value) = 0;
    virtual bool SetDouble(size_t index, double value) = 0;
    virtual bool SetString(size_t index, const CefString &value) = 0;
    virtual bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) = 0;
    virtual bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) = 0;
    virtual bool SetList(size_t index, CefRefPtr<CefListValue> value) = 0;
};

class CefDictionaryValue : public virtual CefBaseRefCounted
{
public:
    typedef std::vector<CefString> KeyList;

    static CefRefPtr<CefDictionaryValue> Create();

    virtual bool IsValid() = 0;
    virtual bool IsReadOnly() = 0;
    virtual CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) = 0;
    virtual bool IsEqual(CefRefPtr<CefDictionaryValue> that) = 0;

    virtual size_t GetSize() = 0;
    virtual bool Clear() = 0;
    virtual bool HasKey(const CefString &key) = 0;
    // Keys in ascending order.
    virtual bool GetKeys(KeyList &keys) = 0;
    virtual bool Remove(const CefString &key) = 0;
    virtual CefValueType GetType(const CefString &key) = 0;

    virtual bool GetBool(const CefString &key) = 0;
    virtual int GetInt(const CefString &key) = 0;
    virtual double GetDouble(const CefString &key) = 0;
    virtual CefString GetString(const CefString &key) = 0;
    virtual CefRefPtr<CefBinaryValue> GetBinary(const CefString &key) = 0;
    virtual CefRefPtr<CefDictionaryValue> GetDictionary(const CefString &key) = 0;
    virtual CefRefPtr<CefListValue> GetList(const CefString &key) = 0;

    virtual bool SetNull(const CefString &key) = 0;
    virtual bool SetBool(const CefString &key, bool value) = 0;
    virtual bool SetInt(const CefString &key, int value) = 0;
    virtual bool SetDouble(const CefString &key, double value) = 0;
    virtual bool SetString(const CefString &key, const CefString &value) = 0;
    virtual bool SetBinary(const CefString &key, CefRefPtr<CefBinaryValue> value) = 0;
    virtual bool SetDictionary(const CefString &key, CefRefPtr<CefDictionaryValue> value) = 0;
    virtual bool SetList(const CefString &key, CefRefPtr<CefListValue> value) = 0;
};
