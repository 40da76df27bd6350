// A setup archive from the cloud: downloaded through the real HTTP client from
// the stand-in server (streamed into the file) and unpacked with its checks.
#include "LocalHttpServer.h"

#include "cloud/CloudBackup.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudSetupArchive.h"
#include "cloud/JuceHttpClient.h"
#include "controller/SettingsFile.h"

#include <benchmark/benchmark.h>

namespace
{
// Drops every message, so log output adds nothing to the measured time.
class NullLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// "Home.kvo" and a data folder of `files` files of 1 MB each, stored.
juce::MemoryBlock archiveOf (int files)
{
    juce::ZipFile::Builder builder;
    // The fixed seed gives the same bytes in every run, so results stay comparable.
    juce::Random random (7);
    // 18 is the text's length in bytes, newline included; compression level 0 stores the entry as
    // it is.
    builder.addEntry (new juce::MemoryInputStream ("RNX_Version:4.2.2\n", 18, true), 0, "Home.kvo", juce::Time());
    for (int i = 0; i < files; ++i)
    {
        juce::MemoryBlock data (1 << 20);
        random.fillBitsRandomly (data.getData(), data.getSize());
        // The builder owns the stream and reads it only in writeToStream, after `data` has gone
        // out of scope, so the stream must keep its own copy (true).
        builder.addEntry (new juce::MemoryInputStream (data, true), 0,
                          "_Home/Group " + juce::String (i % 4 + 1) + "/m" + juce::String (i) + ".wav", juce::Time());
    }
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

void BM_CloudSetupDownloadAndUnpack (benchmark::State& state)
{
    NullLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    // createTempFile only picks an unused name; the directory is made by the next call.
    const auto folder = juce::File::createTempFile ("bench");
    folder.createDirectory();
    {
        // This inner scope ends the server, settings and client before their folder is deleted.
        sim::LocalHttpServer server;
        sim::LocalHttpServer::Reply reply;
        reply.bytes = archiveOf ((int) state.range (0));
        server.route (sim::LocalHttpServer::servicePath ("BackupService/setupDownload.php"), reply);
        SettingsFile settings (folder.getChildFile ("settings.cfg"));
        settings.set (CloudClient::kHostSetting, server.root());
        JuceHttpClient http;
        CloudClient cloud (http, settings);
        cloud.buildServiceRoots();
        CloudBackup backup (cloud);
        const auto archive = folder.getChildFile ("Home.zip");

        for (auto _ : state)
        {
            // Unpacking runs only if the download succeeded.
            if (! backup.downloadSetup ("Home", archive)
                || CloudSetupArchive::unpack (archive, "Home", folder) != CloudSetupArchive::Outcome::unpacked)
                state.SkipWithError ("the archive did not come through");
            archive.deleteFile();
        }
        // Counts the zip's size per iteration: for argument 16, 16 x 1048576 bytes plus the small
        // entry and the zip headers.
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) reply.bytes.getSize());
    }
    folder.deleteRecursively();
    // The logger is a local that JUCE does not own, so it is unset before it goes.
    juce::Logger::setCurrentLogger (nullptr);
}
// Argument: the data folder's size in MB.
BENCHMARK (BM_CloudSetupDownloadAndUnpack)->Unit (benchmark::kMillisecond)->Arg (1)->Arg (16)->Arg (64);
} // namespace
