#include "SettingsFile.h"

#include "AtomicFile.h"

#include <sys/stat.h>

SettingsFile::SettingsFile (const juce::File& f, const juce::File& readOnlyFallback)
    : juce::PropertySet (true), file (f)
{
    if (readOnlyFallback.existsAsFile())
    {
        fallback = std::make_unique<juce::PropertySet> (true);
        load (readOnlyFallback, *fallback);
        setFallbackPropertySet (fallback.get());
    }
    loading = true;
    load (file, *this);
    loading = false;
}

SettingsFile::~SettingsFile()
{
    if (unsaved)
        save();
}

void SettingsFile::load (const juce::File& from, juce::PropertySet& into)
{
    if (! from.existsAsFile())
        return;
    if (auto xml = juce::parseXMLIfTagMatches (from, "PROPERTIES"))
        into.restoreFromXml (*xml);
}

juce::String SettingsFile::get (const juce::String& key, const juce::String& defaultValue) const
{
    return getValue (key, defaultValue);
}

void SettingsFile::set (const juce::String& key, const juce::String& value)
{
    setValue (key, value);
}

void SettingsFile::propertyChanged()
{
    if (loading)
        return;
    unsaved = true;
    save();
    sendChangeMessage();
}

bool SettingsFile::save()
{
    std::unique_ptr<juce::XmlElement> xml;
    {
        const juce::ScopedLock sl (getLock());
        xml = createXml ("PROPERTIES");
        unsaved = false;
    }

    // Only the owner may read the folder and the file: it may hold a login.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().wasOk())
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    const bool ok = AtomicFile::write (
        file,
        [&xml] (juce::OutputStream& out) {
            xml->writeTo (out);
            return true;
        },
        0600);
    if (! ok)
        unsaved = true;
    return ok;
}
