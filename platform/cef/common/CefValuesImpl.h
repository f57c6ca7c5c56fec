/*
 * Implements the reference-counted value tree that a process message carries: a message holds one
 * argument list, and lists and dictionaries hold ValueEntry variants that may point to further
 * containers. Copying an entry shares its child container instead of duplicating it, because the
 * variant stores a CefRefPtr. The Get and Set calls use the engine's interface types, while
 * entries(), bytes() and arguments() give the layer's own code direct access to the storage.
 * Lists, dictionaries and messages start writable and offer setReadOnly() with no call to undo it.
 */
#pragma once

// Implementations of the engine's value containers and process message.

#include "include/cef_process_message.h"
#include "include/cef_values.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <variant>
#include <vector>

namespace tevcef {

// ValueEntry names these classes before they are defined, and two of them store ValueEntry in
// turn. Forward declarations are enough to break the cycle because the variant holds pointers.
class BinaryValueImpl;
class DictionaryValueImpl;
class ListValueImpl;

// One stored entry; the alternatives follow CefValueType from VTYPE_NULL on.
using ValueEntry
    = std::variant<std::monostate, bool, int, double, QString, CefRefPtr<BinaryValueImpl>,
                   CefRefPtr<DictionaryValueImpl>, CefRefPtr<ListValueImpl>>;

// By the order above, index 0 (std::monostate) is VTYPE_NULL and index 4 (QString) is
// VTYPE_STRING, so inserting or swapping alternatives would break the match.
CefValueType entryType(const ValueEntry &entry);

class BinaryValueImpl : public CefBinaryValue
{
public:
    explicit BinaryValueImpl(const QByteArray &bytes);
    // The reference points into this object, so it must not outlive the last CefRefPtr to it.
    const QByteArray &bytes() const { return m_bytes; }

    bool IsValid() override { return true; }
    // The new object shares the buffer through QByteArray's implicit sharing, so the bytes
    // themselves are not duplicated.
    CefRefPtr<CefBinaryValue> Copy() override { return new BinaryValueImpl(m_bytes); }
    bool IsEqual(CefRefPtr<CefBinaryValue> that) override;
    size_t GetSize() override { return static_cast<size_t>(m_bytes.size()); }
    size_t GetData(void *buffer, size_t buffer_size, size_t data_offset) override;

private:
    const QByteArray m_bytes;
    IMPLEMENT_REFCOUNTING(BinaryValueImpl);
};

class ListValueImpl : public CefListValue
{
public:
    ListValueImpl *copyImpl() const;
    void setReadOnly();
    // Hands out the storage without consulting m_readOnly, so code that writes here has to check
    // the flag itself. Growing the vector can invalidate references to its entries.
    std::vector<ValueEntry> &entries() { return m_entries; }
    const std::vector<ValueEntry> &entries() const { return m_entries; }

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return m_readOnly; }
    CefRefPtr<CefListValue> Copy() override { return copyImpl(); }
    bool IsEqual(CefRefPtr<CefListValue> that) override;
    bool SetSize(size_t size) override;
    size_t GetSize() override { return m_entries.size(); }
    bool Clear() override;
    bool Remove(size_t index) override;
    CefValueType GetType(size_t index) override;
    bool GetBool(size_t index) override;
    int GetInt(size_t index) override;
    double GetDouble(size_t index) override;
    CefString GetString(size_t index) override;
    CefRefPtr<CefBinaryValue> GetBinary(size_t index) override;
    CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override;
    CefRefPtr<CefListValue> GetList(size_t index) override;
    bool SetNull(size_t index) override;
    bool SetBool(size_t index, bool value) override;
    bool SetInt(size_t index, int value) override;
    bool SetDouble(size_t index, double value) override;
    bool SetString(size_t index, const CefString &value) override;
    bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override;
    bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) override;
    bool SetList(size_t index, CefRefPtr<CefListValue> value) override;

private:
    const ValueEntry *at(size_t index) const;
    bool put(size_t index, ValueEntry entry);

    std::vector<ValueEntry> m_entries;
    bool m_readOnly = false;
    IMPLEMENT_REFCOUNTING(ListValueImpl);
};

class DictionaryValueImpl : public CefDictionaryValue
{
public:
    DictionaryValueImpl *copyImpl(bool excludeEmptyChildren = false) const;
    void setReadOnly();
    // Writing here does not consult m_readOnly either. Inserting into a std::map keeps references
    // to existing entries valid, unlike growth of the list's vector.
    std::map<QString, ValueEntry> &entries() { return m_entries; }
    const std::map<QString, ValueEntry> &entries() const { return m_entries; }

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return m_readOnly; }
    CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override
    {
        return copyImpl(exclude_empty_children);
    }
    bool IsEqual(CefRefPtr<CefDictionaryValue> that) override;
    size_t GetSize() override { return m_entries.size(); }
    bool Clear() override;
    bool HasKey(const CefString &key) override;
    bool GetKeys(KeyList &keys) override;
    bool Remove(const CefString &key) override;
    CefValueType GetType(const CefString &key) override;
    bool GetBool(const CefString &key) override;
    int GetInt(const CefString &key) override;
    double GetDouble(const CefString &key) override;
    CefString GetString(const CefString &key) override;
    CefRefPtr<CefBinaryValue> GetBinary(const CefString &key) override;
    CefRefPtr<CefDictionaryValue> GetDictionary(const CefString &key) override;
    CefRefPtr<CefListValue> GetList(const CefString &key) override;
    bool SetNull(const CefString &key) override;
    bool SetBool(const CefString &key, bool value) override;
    bool SetInt(const CefString &key, int value) override;
    bool SetDouble(const CefString &key, double value) override;
    bool SetString(const CefString &key, const CefString &value) override;
    bool SetBinary(const CefString &key, CefRefPtr<CefBinaryValue> value) override;
    bool SetDictionary(const CefString &key, CefRefPtr<CefDictionaryValue> value) override;
    bool SetList(const CefString &key, CefRefPtr<CefListValue> value) override;

private:
    const ValueEntry *at(const CefString &key) const;
    bool put(const CefString &key, ValueEntry entry);

    // Keys are unique and iterate in QString order, not insertion order: "b" added before "a" is
    // still visited after it.
    std::map<QString, ValueEntry> m_entries;
    bool m_readOnly = false;
    IMPLEMENT_REFCOUNTING(DictionaryValueImpl);
};

class ProcessMessageImpl : public CefProcessMessage
{
public:
    explicit ProcessMessageImpl(const QString &name, CefRefPtr<ListValueImpl> arguments = nullptr);
    void setReadOnly();
    ListValueImpl *arguments() const { return m_arguments.get(); }

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return m_readOnly; }
    CefRefPtr<CefProcessMessage> Copy() override;
    CefString GetName() override { return m_name; }
    // Returns the message's own list, not a copy, so entries set through the result become part of
    // the message.
    CefRefPtr<CefListValue> GetArgumentList() override { return m_arguments.get(); }

private:
    const QString m_name;
    CefRefPtr<ListValueImpl> m_arguments;
    // Separate from the flag inside m_arguments: IsReadOnly() here reports on the message alone.
    bool m_readOnly = false;
    IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

} // namespace tevcef
