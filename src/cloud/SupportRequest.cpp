/*
 * Sends a support request in stages: check the picture, copy what is said of the setup, pack it,
 * upload the attachments, look up the location, then post the form. A stage that fails ends the
 * request with a short result text, except the location, which falls back to a placeholder. The
 * controller's mutex is held just for the copy and for a comparison after packing, not during the
 * network calls. A cancel is looked at between stages and also handed to the exchanges, and once
 * packing may have begun every way out removes the archive.
 */
#include "SupportRequest.h"

#include "CloudClient.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "outside/OutsideText.h"

namespace
{
// The whole upload, up to a 15 MB picture and the setup archive.
constexpr int kUploadTimeoutMs = 300000;
constexpr int kRequestTimeoutMs = 30000;

// A null abort means that the caller cannot cancel, and reads as not aborted.
bool aborted (HttpAbort* abort) { return abort != nullptr && abort->aborted(); }

void say (const SupportRequest::Status& status, const juce::String& text)
{
    if (status != nullptr)
        status (text);
}

// The combined mode satisfies both tests, so each attachment can be decided on its own.
bool withSetup (const juce::String& mode) { return mode == "AttachSetup" || mode == "AttachSetupAndImage"; }
bool withImage (const juce::String& mode) { return mode == "AttachImage" || mode == "AttachSetupAndImage"; }
} // namespace

SupportRequest::SupportRequest (MainController& c, CloudClient& client) : controller (c), cloud (client) {}

juce::String SupportRequest::osText()
{
    return juce::SystemStats::getOperatingSystemName();
}

// Lists the units whose model has groupOn set, each ended by an HTML line break. The caller holds
// the controller's mutex, since the info lines may be rewritten meanwhile.
juce::String SupportRequest::devicesText (const std::vector<Device*>& devices)
{
    juce::String text;
    for (auto* d : devices)
        if (d != nullptr && d->model != nullptr && d->model->groupOn)
            text << d->modelString << ": " << juce::String (d->deviceId) << " - " << d->infoLine << "<br/>";
    return text;
}

// A failed lookup gives "NotDetected/NotDetected" and does not stop the request. A successful one
// without a city gives the country followed by a bare slash.
juce::String SupportRequest::location (HttpAbort* abort)
{
    juce::String country = "NotDetected", city = "NotDetected";
    const auto reply = cloud.geoLocation (abort);
    if (reply.isObject() && reply["status"].toString() == "success")
    {
        country = reply["country"].toString();
        city = reply["city"].toString();
    }
    return country + "/" + city;
}

bool SupportRequest::uploadAttachments (const Content& content, HttpAbort* abort)
{
    const auto user = cloud.identity();
    // A path that is not absolute becomes an empty File, which the existence check in send() has
    // already refused when a picture is to go along.
    const juce::File image (juce::File::isAbsolutePath (content.imagePath) ? juce::File (content.imagePath) : juce::File());
    const auto extension = image.getFileExtension();

    HttpFields fields { { "user_id", user.userId }, { "login_id", user.loginId }, { "attachment", content.attachMode } };
    std::vector<HttpFilePart> files;
    if (withImage (content.attachMode))
        fields.push_back ({ "image_extension", extension });
    if (withSetup (content.attachMode))
        files.push_back ({ "setupfile", controller.setupFilesFolder.getChildFile ("setup.zip"), "setup.zip", "application/zip" });
    if (withImage (content.attachMode))
        files.push_back ({ "imagefile", image, image.getFileName(),
                           extension == ".png" || extension == ".PNG" ? "image/png" : "image/jpeg" });

    const auto address = cloud.supportRoot + "attachmentUpload.php";
    CloudClient::ExchangeAbort stop (cloud, abort);
    const auto r = cloud.transport().postMultipart (HttpClient::exactUrl (address), fields, files,
                                                               cloud.scaled (kUploadTimeoutMs), stop.get());
    if (! r.answered())
        CloudClient::logFailure (address, r, false);
    // The body alone decides: it must be exactly "FileUploaded", whatever the status. An
    // unanswered exchange counts as an empty reply and so as a failure.
    const auto reply = r.answered() ? r.body : juce::String();
    if (reply == "FileUploaded")
        return true;
    juce::Logger::writeToLog ("In CloudSupportThread.UploadAttachment(), response from server: " + OutsideText::forLog (reply));
    return false;
}

// Returns the server's own text when the last exchange is answered, otherwise one of the fixed
// words for a failure or a cancel.
juce::String SupportRequest::send (const Content& content, const Status& status, HttpAbort* abort)
{
    const auto archive = controller.setupFilesFolder.getChildFile ("setup.zip");
    const bool packs = withSetup (content.attachMode);
    // A failed or cancelled transfer leaves no archive behind either.
    const auto finish = [&] (const juce::String& result) {
        // Deleted only when this request packs a setup; one without a setup leaves an existing
        // setup.zip alone.
        if (packs)
            archive.deleteFile();
        return result;
    };

    // Checked before any waiting or packing, so the plain return has no archive to remove. A
    // missing picture gives the same result as one over the limit; a size of exactly
    // kMaxImageBytes passes.
    if (withImage (content.attachMode))
    {
        const juce::File image (juce::File::isAbsolutePath (content.imagePath) ? juce::File (content.imagePath) : juce::File());
        if (! image.existsAsFile() || image.getSize() > kMaxImageBytes)
            return "ImageTooLarge";
    }
    // What the request says of the setup is copied here, once, in one hold
    // of the controller's lock (the poll rewrites the units' lines, and an
    // open may replace the setup while the request is on its way): the path
    // the archive is packed from and the request names, and that setup's
    // units and method.
    juce::String setupPath, method = "local", devices;
    unsigned generation = 0;
    {
        std::unique_lock<std::mutex> g (controller.controllerMutex);
        // An import's setup is in place before its file is stored beside:
        // the archive waits for that file (the one at its path until then is
        // another setup's, or none).
        if (packs && ! controller.files().waitForSetupFileLocked (g, [abort] { return aborted (abort); }))
            return finish (aborted (abort) ? "Cancelled" : "CompressFailed");
        setupPath = controller.files().setupPathLocked();
        // Remembered because the lock is let go before packing: a changed number afterwards shows
        // that another setup came in.
        generation = controller.setupGeneration.load();
        // With no setup loaded the request still goes out, with the method "local" and an empty
        // device list.
        if (controller.setup != nullptr)
        {
            if (auto* group = controller.setup->activeGroup(); group != nullptr && group->TuneFit_Cloud)
                method = "cloud";
            std::vector<Device*> units;
            for (auto& d : controller.setup->devices)
                units.push_back (d.get());
            devices = devicesText (units);
        }
    }
    if (packs)
    {
        say (status, TRANS ("Compressing setup file, please wait..."));
        if (! controller.files().CompressSetupFile (setupPath, "SetupDir"))
            return finish ("CompressFailed");
        // Another setup that came in while the file was packed may have been
        // stored under the same name (an import of it): the archive could
        // then hold its file, which the units sent do not describe.
        std::lock_guard<std::mutex> g (controller.controllerMutex);
        // Both conditions are needed. If the number went from 7 to 8 but the path now differs, the
        // file packed is still the one described; 8 with the same path means that the file may
        // have been replaced.
        if (controller.setupGeneration.load() != generation && controller.files().setupPathLocked() == setupPath)
        {
            juce::Logger::writeToLog ("\tAnother setup of this name came in while the setup was packed: " + setupPath);
            return finish ("CompressFailed");
        }
    }
    // Packing is not given the abort, so a cancel made during it takes effect here, before
    // anything is uploaded.
    if (aborted (abort))
        return finish ("Cancelled");
    if (content.attachMode != "DoNotAttach")
    {
        say (status, TRANS ("Uploading attachment(s) to Varkelo Cloud..."));
        // The upload returns false for a cancel and for a failure alike; asking the abort
        // afterwards tells them apart.
        if (! uploadAttachments (content, abort))
            return finish (aborted (abort) ? "Cancelled" : "UploadFailed");
    }

    // A cancel during the lookup merely yields the placeholder location, so without the check
    // after it the request would still go on to the send stage.
    const auto where = location (abort);
    if (aborted (abort))
        return finish ("Cancelled");

    say (status, TRANS ("Sending your support request, please wait..."));
    const auto user = cloud.identity();
    // Only the file name is sent, not its folders: "/data/plant" becomes "plant". No path gives an
    // empty field.
    const auto setupFile = setupPath.isEmpty() ? juce::String()
                                               : juce::File::createFileWithoutCheckingPath (setupPath).getFileName();

    HttpFields fields { { "user_id", user.userId },
                        { "login_id", user.loginId },
                        { "setup_kvo", setupFile },
                        { "email_address", user.userEmail },
                        { "message", content.description },
                        { "attachment", content.attachMode },
                        { "rnx_version", controller.applicationVersion },
                        { "cloud_version", CloudClient::kServicesVersion },
                        { "user_location", where },
                        { "tunefit_method", method },
                        { "user_os", osText() },
                        { "devices_info", devices } };
    // The path was found to be absolute and to name a file before packing, so it can be turned
    // into a File directly.
    if (withImage (content.attachMode))
        fields.push_back ({ "image_with_extension", juce::File (content.imagePath).getFileName() });

    const auto address = cloud.supportRoot + "SendRequest.php";
    CloudClient::ExchangeAbort stop (cloud, abort);
    const auto r = cloud.transport().postForm (HttpClient::exactUrl (address), fields,
                                                          cloud.scaled (kRequestTimeoutMs), stop.get());
    if (! r.answered())
    {
        CloudClient::logFailure (address, r, false);
        // The word "empty" stands for no usable reply, which keeps it apart from a reply whose
        // body is an empty text.
        return finish (aborted (abort) ? "Cancelled" : "empty");
    }
    // An error status with a whole body counts as answered too, so the caller must judge the text
    // itself.
    return finish (r.body);
}
