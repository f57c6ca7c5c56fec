#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <memory>

namespace breathlighttest {

// Installs the program's translation for `locale` ("zh_CN", "ru_RU") for the lifetime of the
// object; an empty locale installs none.
class ScopedTranslation
{
public:
    explicit ScopedTranslation(const QString &locale)
    {
        if (locale.isEmpty())
            return;
        m_translator = std::make_unique<QTranslator>();
        m_loaded = m_translator->load(QStringLiteral(":/language/i18n/TevBrowser_%1.qm").arg(locale));
        if (m_loaded)
            QCoreApplication::installTranslator(m_translator.get());
    }
    ~ScopedTranslation()
    {
        if (m_loaded)
            QCoreApplication::removeTranslator(m_translator.get());
    }
    ScopedTranslation(const ScopedTranslation &) = delete;
    ScopedTranslation &operator=(const ScopedTranslation &) = delete;

    bool loaded() const { return m_loaded || !m_translator; }

private:
    std::unique_ptr<QTranslator> m_translator;
    bool m_loaded = false;
};

} // namespace breathlighttest
