/*
 * Implements lists, dictionaries, binary values and process messages on top of a variant entry.
 * Setters store a copy of a container or binary value, so later changes to the caller's object do
 * not reach the parent, while getters hand out the stored child itself. Changes to a container are
 * refused with false once it is read-only, and that state spreads down to nested containers.
 * Reading a missing entry or one of another type gives a default value, except that an int can be
 * read as a double.
 */
#include "common/CefValuesImpl.h"

#include <algorithm>
#include <cstring>

namespace tevcef {

namespace {

// Deep copy of a stored entry; containers become new writable objects.
ValueEntry copyEntry(const ValueEntry &entry)
{
    // copyImpl returns a bare new object, so it is wrapped in a reference at once to give it an
    // owner.
    if (auto list = std::get_if<CefRefPtr<ListValueImpl>>(&entry))
        return CefRefPtr<ListValueImpl>((*list)->copyImpl());
    if (auto dict = std::get_if<CefRefPtr<DictionaryValueImpl>>(&entry))
        return CefRefPtr<DictionaryValueImpl>((*dict)->copyImpl());
    if (auto bin = std::get_if<CefRefPtr<BinaryValueImpl>>(&entry))
        return CefRefPtr<BinaryValueImpl>(new BinaryValueImpl((*bin)->bytes()));
    // What remains is null, bool, int, double or string, for which the variant's own copy is
    // enough.
    return entry;
}

// Entries must hold the same type to be equal: int 1 and double 1.0 differ. Lists, dictionaries
// and binary values are compared by content, because the variant's own comparison would only look
// at the references.
bool entriesEqual(const ValueEntry &a, const ValueEntry &b)
{
    if (a.index() != b.index())
        return false;
    if (auto list = std::get_if<CefRefPtr<ListValueImpl>>(&a))
        return (*list)->IsEqual(std::get<CefRefPtr<ListValueImpl>>(b).get());
    if (auto dict = std::get_if<CefRefPtr<DictionaryValueImpl>>(&a))
        return (*dict)->IsEqual(std::get<CefRefPtr<DictionaryValueImpl>>(b).get());
    if (auto bin = std::get_if<CefRefPtr<BinaryValueImpl>>(&a))
        return (*bin)->bytes() == std::get<CefRefPtr<BinaryValueImpl>>(b)->bytes();
    return a == b;
}

// Entries of other kinds have no nested entries to pass the state on to.
void setEntryReadOnly(ValueEntry &entry)
{
    if (auto list = std::get_if<CefRefPtr<ListValueImpl>>(&entry))
        (*list)->setReadOnly();
    else if (auto dict = std::get_if<CefRefPtr<DictionaryValueImpl>>(&entry))
        (*dict)->setReadOnly();
}

// Matches the exact stored type without converting: an int 1 read as bool gives false. For the
// reference types the default is a null reference.
template<class T> T entryAs(const ValueEntry *entry)
{
    if (!entry)
        return T();
    if (auto v = std::get_if<T>(entry))
        return *v;
    return T();
}

// Widens a stored int, so 3 reads as 3.0. The reverse does not hold: GetInt on a stored double
// gives 0.
double entryAsDouble(const ValueEntry *entry)
{
    if (!entry)
        return 0.0;
    if (auto d = std::get_if<double>(entry))
        return *d;
    if (auto i = std::get_if<int>(entry))
        return *i;
    return 0.0;
}

// Copies an incoming container value into an entry; null stays null.
ValueEntry entryFromList(CefRefPtr<CefListValue> value)
{
    // The cast gives null both for a null value and for another implementation of the interface;
    // either way a null entry is stored.
    auto impl = dynamic_cast<ListValueImpl *>(value.get());
    if (!impl)
        return std::monostate();
    return CefRefPtr<ListValueImpl>(impl->copyImpl());
}

ValueEntry entryFromDictionary(CefRefPtr<CefDictionaryValue> value)
{
    if (!value)
        return std::monostate();
    auto impl = dynamic_cast<DictionaryValueImpl *>(value.get());
    if (impl)
        return CefRefPtr<DictionaryValueImpl>(impl->copyImpl());
    return std::monostate();
}

// Reads the bytes through the public interface, so it needs no cast to BinaryValueImpl, unlike the
// two container helpers.
ValueEntry entryFromBinary(CefRefPtr<CefBinaryValue> value)
{
    if (!value)
        return std::monostate();
    QByteArray bytes(static_cast<int>(value->GetSize()), Qt::Uninitialized);
    value->GetData(bytes.data(), static_cast<size_t>(bytes.size()), 0);
    return CefRefPtr<BinaryValueImpl>(new BinaryValueImpl(bytes));
}

} // namespace

CefValueType entryType(const ValueEntry &entry)
{
    // The case numbers are the positions of the alternatives in ValueEntry, so a change of their
    // order must be repeated here.
    switch (entry.index()) {
    case 0:
        return VTYPE_NULL;
    case 1:
        return VTYPE_BOOL;
    case 2:
        return VTYPE_INT;
    case 3:
        return VTYPE_DOUBLE;
    case 4:
        return VTYPE_STRING;
    case 5:
        return VTYPE_BINARY;
    case 6:
        return VTYPE_DICTIONARY;
    case 7:
        return VTYPE_LIST;
    }
    return VTYPE_INVALID;
}

// ---- binary

BinaryValueImpl::BinaryValueImpl(const QByteArray &bytes) : m_bytes(bytes) { }

bool BinaryValueImpl::IsEqual(CefRefPtr<CefBinaryValue> that)
{
    if (!that)
        return false;
    // Comparing sizes first avoids copying the other value's bytes when they cannot match.
    if (that->GetSize() != GetSize())
        return false;
    QByteArray other(static_cast<int>(that->GetSize()), Qt::Uninitialized);
    that->GetData(other.data(), static_cast<size_t>(other.size()), 0);
    return other == m_bytes;
}

size_t BinaryValueImpl::GetData(void *buffer, size_t buffer_size, size_t data_offset)
{
    const size_t size = static_cast<size_t>(m_bytes.size());
    // Refusing an offset at or past the end also keeps the subtraction below from wrapping around.
    if (!buffer || data_offset >= size)
        return 0;
    // With 10 bytes stored, offset 8 and a buffer of 5, only the last 2 bytes are copied and 2 is
    // returned.
    const size_t n = std::min(buffer_size, size - data_offset);
    std::memcpy(buffer, m_bytes.constData() + data_offset, n);
    return n;
}

// ---- list

ListValueImpl *ListValueImpl::copyImpl() const
{
    // The read-only state is not carried over, so a copy of a read-only list can be changed.
    auto copy = new ListValueImpl;
    copy->m_entries.reserve(m_entries.size());
    for (const ValueEntry &e : m_entries)
        copy->m_entries.push_back(copyEntry(e));
    return copy;
}

void ListValueImpl::setReadOnly()
{
    m_readOnly = true;
    // The children must follow, since GetList and GetDictionary return the stored objects and a
    // caller could otherwise still change the content through them.
    for (ValueEntry &e : m_entries)
        setEntryReadOnly(e);
}

const ValueEntry *ListValueImpl::at(size_t index) const
{
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

bool ListValueImpl::put(size_t index, ValueEntry entry)
{
    if (m_readOnly)
        return false;
    // Writing past the end grows the list and fills the gap with null entries: setting index 4 in
    // a list of 2 gives size 5, with nulls at 2 and 3.
    if (index >= m_entries.size())
        m_entries.resize(index + 1);
    m_entries[index] = std::move(entry);
    return true;
}

bool ListValueImpl::IsEqual(CefRefPtr<CefListValue> that)
{
    if (!that)
        return false;
    // The same object needs no walk through its entries.
    if (that.get() == this)
        return true;
    auto other = dynamic_cast<ListValueImpl *>(that.get());
    if (!other || other->m_entries.size() != m_entries.size())
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!entriesEqual(m_entries[i], other->m_entries[i]))
            return false;
    }
    return true;
}

bool ListValueImpl::SetSize(size_t size)
{
    if (m_readOnly)
        return false;
    // Growing adds null entries; shrinking drops those at the end.
    m_entries.resize(size);
    return true;
}

bool ListValueImpl::Clear()
{
    return SetSize(0);
}

bool ListValueImpl::Remove(size_t index)
{
    if (m_readOnly || index >= m_entries.size())
        return false;
    // The entries behind the removed one move down, so their indexes drop by one.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

CefValueType ListValueImpl::GetType(size_t index)
{
    const ValueEntry *e = at(index);
    // Tells a missing index (VTYPE_INVALID) from a stored null (VTYPE_NULL).
    return e ? entryType(*e) : VTYPE_INVALID;
}

bool ListValueImpl::GetBool(size_t index)
{
    return entryAs<bool>(at(index));
}

int ListValueImpl::GetInt(size_t index)
{
    return entryAs<int>(at(index));
}

double ListValueImpl::GetDouble(size_t index)
{
    return entryAsDouble(at(index));
}

CefString ListValueImpl::GetString(size_t index)
{
    return entryAs<QString>(at(index));
}

CefRefPtr<CefBinaryValue> ListValueImpl::GetBinary(size_t index)
{
    return entryAs<CefRefPtr<BinaryValueImpl>>(at(index)).get();
}

CefRefPtr<CefDictionaryValue> ListValueImpl::GetDictionary(size_t index)
{
    return entryAs<CefRefPtr<DictionaryValueImpl>>(at(index)).get();
}

CefRefPtr<CefListValue> ListValueImpl::GetList(size_t index)
{
    // This is the stored list, not a copy, so changes made through it show up in this list too.
    return entryAs<CefRefPtr<ListValueImpl>>(at(index)).get();
}

bool ListValueImpl::SetNull(size_t index)
{
    // Keeps the position and stores a null there; Remove is what shortens the list.
    return put(index, std::monostate());
}

bool ListValueImpl::SetBool(size_t index, bool value)
{
    return put(index, value);
}

bool ListValueImpl::SetInt(size_t index, int value)
{
    return put(index, value);
}

bool ListValueImpl::SetDouble(size_t index, double value)
{
    return put(index, value);
}

bool ListValueImpl::SetString(size_t index, const CefString &value)
{
    return put(index, value.toQString());
}

bool ListValueImpl::SetBinary(size_t index, CefRefPtr<CefBinaryValue> value)
{
    // A null value is stored as a null entry and still returns true; false only means that the
    // list is read-only.
    return put(index, entryFromBinary(value));
}

bool ListValueImpl::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value)
{
    return put(index, entryFromDictionary(value));
}

bool ListValueImpl::SetList(size_t index, CefRefPtr<CefListValue> value)
{
    // The copy is made before put runs, so adding a list to itself stores a snapshot and creates
    // no cycle.
    return put(index, entryFromList(value));
}

// ---- dictionary

DictionaryValueImpl *DictionaryValueImpl::copyImpl(bool excludeEmptyChildren) const
{
    auto copy = new DictionaryValueImpl;
    for (const auto &item : m_entries) {
        // Only the direct children are tested, as they stand before copying, and copyEntry does
        // not pass the flag on. A child list whose single entry is an empty list has size 1 and is
        // therefore kept.
        if (excludeEmptyChildren) {
            auto list = std::get_if<CefRefPtr<ListValueImpl>>(&item.second);
            auto dict = std::get_if<CefRefPtr<DictionaryValueImpl>>(&item.second);
            if ((list && (*list)->GetSize() == 0) || (dict && (*dict)->GetSize() == 0))
                continue;
        }
        copy->m_entries.emplace(item.first, copyEntry(item.second));
    }
    return copy;
}

void DictionaryValueImpl::setReadOnly()
{
    m_readOnly = true;
    for (auto &item : m_entries)
        setEntryReadOnly(item.second);
}

const ValueEntry *DictionaryValueImpl::at(const CefString &key) const
{
    // Uses find, so asking for an unknown key does not add it.
    auto it = m_entries.find(key.toQString());
    return it == m_entries.end() ? nullptr : &it->second;
}

bool DictionaryValueImpl::put(const CefString &key, ValueEntry entry)
{
    if (m_readOnly)
        return false;
    // Adds the key or replaces its entry, whatever type was stored before.
    m_entries[key.toQString()] = std::move(entry);
    return true;
}

bool DictionaryValueImpl::IsEqual(CefRefPtr<CefDictionaryValue> that)
{
    // A null argument also fails the cast and so compares unequal.
    auto other = dynamic_cast<DictionaryValueImpl *>(that.get());
    if (!other || other->m_entries.size() != m_entries.size())
        return false;
    // With equal sizes, finding each of our keys in the other dictionary proves that the key sets
    // match, so one direction is enough.
    for (const auto &item : m_entries) {
        const ValueEntry *e = other->at(item.first);
        if (!e || !entriesEqual(item.second, *e))
            return false;
    }
    return true;
}

bool DictionaryValueImpl::Clear()
{
    if (m_readOnly)
        return false;
    m_entries.clear();
    return true;
}

bool DictionaryValueImpl::HasKey(const CefString &key)
{
    return at(key) != nullptr;
}

bool DictionaryValueImpl::GetKeys(KeyList &keys)
{
    for (const auto &item : m_entries)
        keys.push_back(item.first);
    return true;
}

bool DictionaryValueImpl::Remove(const CefString &key)
{
    if (m_readOnly)
        return false;
    // An unknown key gives false, just as a read-only dictionary does.
    return m_entries.erase(key.toQString()) > 0;
}

CefValueType DictionaryValueImpl::GetType(const CefString &key)
{
    const ValueEntry *e = at(key);
    return e ? entryType(*e) : VTYPE_INVALID;
}

bool DictionaryValueImpl::GetBool(const CefString &key)
{
    return entryAs<bool>(at(key));
}

int DictionaryValueImpl::GetInt(const CefString &key)
{
    return entryAs<int>(at(key));
}

double DictionaryValueImpl::GetDouble(const CefString &key)
{
    // Accepts a stored int as well, as in lists.
    return entryAsDouble(at(key));
}

CefString DictionaryValueImpl::GetString(const CefString &key)
{
    return entryAs<QString>(at(key));
}

CefRefPtr<CefBinaryValue> DictionaryValueImpl::GetBinary(const CefString &key)
{
    return entryAs<CefRefPtr<BinaryValueImpl>>(at(key)).get();
}

CefRefPtr<CefDictionaryValue> DictionaryValueImpl::GetDictionary(const CefString &key)
{
    // Returns the stored child, or null when the key is missing or holds another type.
    return entryAs<CefRefPtr<DictionaryValueImpl>>(at(key)).get();
}

CefRefPtr<CefListValue> DictionaryValueImpl::GetList(const CefString &key)
{
    return entryAs<CefRefPtr<ListValueImpl>>(at(key)).get();
}

bool DictionaryValueImpl::SetNull(const CefString &key)
{
    return put(key, std::monostate());
}

bool DictionaryValueImpl::SetBool(const CefString &key, bool value)
{
    return put(key, value);
}

bool DictionaryValueImpl::SetInt(const CefString &key, int value)
{
    return put(key, value);
}

bool DictionaryValueImpl::SetDouble(const CefString &key, double value)
{
    return put(key, value);
}

bool DictionaryValueImpl::SetString(const CefString &key, const CefString &value)
{
    return put(key, value.toQString());
}

bool DictionaryValueImpl::SetBinary(const CefString &key, CefRefPtr<CefBinaryValue> value)
{
    return put(key, entryFromBinary(value));
}

bool DictionaryValueImpl::SetDictionary(const CefString &key, CefRefPtr<CefDictionaryValue> value)
{
    return put(key, entryFromDictionary(value));
}

bool DictionaryValueImpl::SetList(const CefString &key, CefRefPtr<CefListValue> value)
{
    // Stores a copy, so the caller's list can change afterwards without affecting this entry.
    return put(key, entryFromList(value));
}

// ---- process message

ProcessMessageImpl::ProcessMessageImpl(const QString &name, CefRefPtr<ListValueImpl> arguments)
    : m_name(name), m_arguments(arguments ? arguments : CefRefPtr<ListValueImpl>(new ListValueImpl))
{
}

void ProcessMessageImpl::setReadOnly()
{
    m_readOnly = true;
    // The argument list is an object of its own and has to be marked separately.
    m_arguments->setReadOnly();
}

CefRefPtr<CefProcessMessage> ProcessMessageImpl::Copy()
{
    // The arguments are copied deeply, so the new message can be changed without touching this
    // one, even if this one is read-only.
    return new ProcessMessageImpl(m_name, m_arguments->copyImpl());
}

} // namespace tevcef

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void *data, size_t data_size)
{
    // Null data gives no object at all, even with a size of 0.
    if (!data)
        return nullptr;
    // QByteArray copies the bytes here, so the caller may release its buffer after the call.
    return new tevcef::BinaryValueImpl(
        QByteArray(static_cast<const char *>(data), static_cast<int>(data_size)));
}

CefRefPtr<CefListValue> CefListValue::Create()
{
    return new tevcef::ListValueImpl;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create()
{
    return new tevcef::DictionaryValueImpl;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString &name)
{
    // The constructor makes an empty argument list when it is given none, so setReadOnly and Copy
    // can use m_arguments without a null check.
    return new tevcef::ProcessMessageImpl(name.toQString());
}
