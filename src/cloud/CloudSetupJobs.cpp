/*
 * Runs the cloud jobs as blocking sequences that report progress through a callback and end in a
 * result word. Opening downloads an archive under a name of its own, unpacks it over the local
 * setup and deletes it. Saving packs the current setup into one fixed archive, reads it back, then
 * uploads it. Replacing chains these: an optional download, the pack, the cloud delete, and the
 * upload last, so a failure before the delete leaves the cloud copy alone. An abort is passed to
 * the cloud calls and also tested before the delete and the upload.
 */
#include "CloudSetupJobs.h"

#include "CloudClient.h"
#include "CloudSetupArchive.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"

namespace
{
// A caller may pass an empty callback; calling an empty std::function would throw, hence the test.
void say (const CloudSetupJobs::Status& status, const juce::String& text)
{
    if (status != nullptr)
        status (text);
}
} // namespace

// `backup` is declared before `cloud` and so is initialised first; it must take the parameter
// `client`, not the member.
CloudSetupJobs::CloudSetupJobs (MainController& c, CloudClient& client) : backup (client), controller (c), cloud (client) {}

juce::File CloudSetupJobs::setupFolder() const { return controller.setupFilesFolder; }

juce::File CloudSetupJobs::uploadArchive() const { return setupFolder().getChildFile ("setup.zip"); }

juce::String CloudSetupJobs::setupNameOf (const juce::String& path)
{
    // "/setups/Home.kvo" gives "Home". The unchecked factory accepts a path that is not absolute
    // without asserting.
    return path.isEmpty() ? juce::String() : juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
}

juce::String CloudSetupJobs::currentSetupName() const { return setupNameOf (controller.currentSetupPathSnapshot()); }

bool CloudSetupJobs::wouldOverwriteCurrent (const juce::String& entry) const
{
    return wouldOverwrite (controller.currentSetupPathSnapshot(), entry);
}

bool CloudSetupJobs::wouldOverwrite (const juce::String& path, const juce::String& entry) const
{
    if (path.isEmpty())
        return false;
    const auto current = juce::File::createFileWithoutCheckingPath (path);
    // Case is ignored, so "home.kvo" counts as the open "Home.kvo": on a file system that ignores
    // case they are one file.
    return current.getParentDirectory() == setupFolder()
           && current.getFileNameWithoutExtension().equalsIgnoreCase (CloudBackup::setupNameOf (entry));
}

juce::String CloudSetupJobs::download (const juce::String& setupName, const Status& status, HttpAbort* abort)
{
    // The download's own name, begun with "#" (which no name the user gives a
    // setup holds): never "setup.zip", the archive a save or support request
    // may be packing meanwhile, nor the setup's own "N.kvo" or "_N". A name
    // isSafeName takes is at most maxSetupNameBytes, so "#N.zip" always fits
    // a file name.
    const auto archive = setupFolder().getChildFile ("#" + setupName + ".zip");
    // The name is joined to a path above, but nothing on disk is touched until it passes here. The
    // parent test also catches a separator: "a/b" would put the archive in a subfolder "#a".
    if (! CloudSetupArchive::isSafeName (setupName) || archive.getParentDirectory() != setupFolder())
    {
        juce::Logger::writeToLog ("Refusing a cloud setup name that cannot name a setup file.");
        return "DownloadFailed";
    }
    archive.deleteFile();
    if (! backup.downloadSetup (setupName, archive, abort))
        return "DownloadFailed";

    say (status, TRANS ("Extracting files..."));
    CloudSetupArchive::Leftovers leftovers;
    const auto outcome = CloudSetupArchive::unpack (archive, setupName, setupFolder(), backup.archiveLimits, &leftovers);
    // The archive goes whatever the outcome; `outcome` and `leftovers` already hold all that is
    // needed below.
    archive.deleteFile();
    // Never a plain success while a setup of the user's sits in a hidden folder.
    if (leftovers.anyToTell (true))
        controller.warnUser (TRANS ("Open from Cloud"), leftovers.text (true));
    // Only the log tells these outcomes apart; the caller gets "UnzipFailed" for each one but
    // `unpacked`.
    if (outcome == CloudSetupArchive::Outcome::refused)
        juce::Logger::writeToLog ("Refusing a cloud setup archive with entries other than the setup and its data folder.");
    else if (outcome == CloudSetupArchive::Outcome::tooLarge)
        juce::Logger::writeToLog ("Refusing a cloud setup archive beyond the size or entry limits.");
    return outcome == CloudSetupArchive::Outcome::unpacked ? "Success" : "UnzipFailed";
}

juce::String CloudSetupJobs::open (const juce::String& setupName, const Status& status, HttpAbort* abort)
{
    say (status, TRANS ("Getting ready to start..."));
    say (status, TRANS ("Downloading ") + setupName + ".kvo" + TRANS (" from Cloud..."));
    const auto result = download (setupName, status, abort);
    if (result != "Success")
        juce::Logger::writeToLog ("In CloudOpenThread.run(), " + result);
    return result;
}

bool CloudSetupJobs::pack (const juce::String& setupPath, const Status& status)
{
    // `check` answers `unpacked` for an archive that passes, though it writes nothing. It runs
    // only when the compression succeeded.
    say (status, TRANS ("Compressing setup file..."));
    // The archive is read back before it is trusted to stand in for the setup.
    const bool packed = controller.files().CompressSetupFile (setupPath, "SetupDir")
                        && CloudSetupArchive::check (uploadArchive(), setupNameOf (setupPath)) == CloudSetupArchive::Outcome::unpacked;
    if (! packed)
        uploadArchive().deleteFile();
    return packed;
}

juce::String CloudSetupJobs::upload (const juce::String& setupPath, const Status& status, HttpAbort* abort)
{
    // Stays empty on an abort or a failed upload, while the clean-up below runs either way.
    juce::String result;
    if (! (abort != nullptr && abort->aborted()))
    {
        say (status, TRANS ("Uploading setup file to Cloud..."));
        const auto user = cloud.identity();
        if (backup.saveSetupToCloud (user.userId, user.loginId, setupNameOf (setupPath), uploadArchive(), abort) == "FileUploaded")
            result = "success";
    }
    say (status, TRANS ("Finalizing..."));
    uploadArchive().deleteFile();
    return result;
}

juce::String CloudSetupJobs::save (const Status& status, HttpAbort* abort)
{
    say (status, TRANS ("Getting ready to start..."));
    const auto setupPath = controller.currentSetupPathSnapshot();
    // An archive left by an earlier job must not be taken for this one.
    uploadArchive().deleteFile();
    return pack (setupPath, status) ? upload (setupPath, status, abort) : juce::String();
}

juce::String CloudSetupJobs::replace (const juce::String& entry, bool copyFirst, const Status& status, HttpAbort* abort)
{
    juce::String result;
    const auto setupPath = controller.currentSetupPathSnapshot();
    if (copyFirst)
    {
        // The copy would replace the very files that are about to be packed.
        if (wouldOverwrite (setupPath, entry))
            return "DownloadFailed";
        say (status, TRANS ("Copying ") + entry + TRANS (" from the Cloud..."));
        result = download (CloudBackup::setupNameOf (entry), status, abort);
        if (result != "Success")
            return result;
    }

    // The current setup is packed and checked before anything is deleted in the cloud.
    if (! pack (setupPath, status))
        return result;
    say (status, TRANS ("Deleting old setup from Cloud..."));
    // The abort is tested first, so a job stopped during packing sends no delete.
    if ((abort != nullptr && abort->aborted()) || backup.deleteSetup (entry.replace (".kvo", ""), abort) != "SetupDeleted")
    {
        uploadArchive().deleteFile();
        return result;
    }
    const auto uploaded = upload (setupPath, status, abort);
    // "success" means uploaded, "Success" only copied, so callers must compare case. If the upload
    // fails after a copy, `uploaded` is empty and "Success" is returned; without a copy the result
    // is empty.
    return uploaded.isNotEmpty() ? uploaded : result;
}
