/*
 * Checks how a device learns what it is from a unit's reply and what it derives from that:
 * acceptance, type code, versions, names, serial text, picture and update status. There are two
 * identity requests. Devices with no model send 0x22 and split plain text into five fields, while
 * those linked to a second-generation class send 0x39 and read tagged text. The identity query
 * finds its unit by device id, so a test must set the id before calling it, whereas the barcode
 * request depends on the address. Tests that reuse an address mark the previous unit as not
 * present at the end of each pass.
 */
#include "DeviceFixture.h"

#include "controller/DeviceModelFactory.h"

#include "firmware/FlashUpdateGen1.h"
#include "firmware/FlashUpdateGen2.h"

using sim::Bytes;

// Adds devices that have no model yet, beside the linked ones of the base fixture, whose model
// class decides which identity request is sent.
class DeviceIdentity : public DeviceFixture
{
protected:
    // A newly found unit as the setup examines it: engine set, no model, no rid.
    std::unique_ptr<Device> newDevice()
    {
        auto d = std::make_unique<Device>();
        d->engine = engine.get();
        return d;
    }
};

TEST_F (DeviceIdentity, AcceptanceByModelStringAndTypeOverrides)
{
    struct Case
    {
        const char* identity;   // the unit's [a][0x22] text
        bool accepted;
        const char* typeCode;
    };
    // Spaces and dots both separate the fields. For some models the reported type is replaced:
    // 5540A and 5540B become 9, 3250A becomes 1 and R540A becomes 4. The refused rows include a
    // listed name without its suffix and one in the wrong letter case.
    const Case cases[] = {
        { "6220A 2 0008 0300 0300", true, "2" },
        { "6140A.2.0008.0300.0300", true, "2" },
        { "5540B 2 0001 0100 0100", true, "9" },   // whatever type it reported
        { "5540A 3 0001 0100 0100", true, "9" },
        { "3250A 2 0001 0100 0100", true, "1" },
        { "R540A 1 0001 0100 0100", true, "4" },
        { "3282A 1 0001 0100 0100", true, "1" },
        { "2510 2 0001 0100 0100", true, "2" },
        { "NOT-A-MODEL 2 0001 0100 0100", false, "" },
        { "6240 2 0001 0100 0100", false, "" },
        { "6240a 2 0001 0100 0100", false, "" },   // compared exactly
    };
    int address = 2;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identity);
        // Each row has its own address and id, so units left from earlier rows cannot answer for
        // it. The first row has address 2 and id 0x010002, which makes the name "6220A - 65538".
        const uint32_t id = 0x010000 + (uint32_t) address;
        unitAt (address, id, "x").identity22 = c.identity;

        auto d = newDevice();
        // A new device already has XPos -1. Only a different value beforehand can show that
        // initData puts the position back.
        d->XPos = 4;
        EXPECT_EQ (d->initData (id), c.accepted);
        // Refused units are asked once as well, since the decision is made from the reply.
        EXPECT_EQ (network.sentFrames ((uint8_t) address, 0x22).size(), 1u);
        if (c.accepted)
        {
            EXPECT_EQ (d->typeCode, c.typeCode);
            EXPECT_EQ (d->name, d->modelString + " - " + juce::String (id));
            EXPECT_TRUE (d->initialised);
            EXPECT_EQ (d->XPos, -1);
            EXPECT_EQ (d->YPos, -1);
            EXPECT_EQ (d->ZPos, 1);
        }
        else
            EXPECT_FALSE (d->initialised);
        EXPECT_EQ (d->rid, 0);   // found by id, not by address
        ++address;
    }
}

TEST_F (DeviceIdentity, EveryListedModelIsAcceptedAndNothingElse)
{
    const char* accepted[] = {
        "4630A", "4630AC", "4635A", "4640A", "4645A", "4650A", "4650AC", "4650CF", "4650DF", "4655A", "4610C", "4620A",
        "4670A", "3160A", "KX3161A", "3170A", "3171A", "3250A", "3260A", "3270A", "3271A", "3280A", "3282A",
        "KX Monitor", "6140A", "6150A", "6160A", "6220A", "6230A", "6231A", "6240A", "6241A", "6250A", "6251A",
        "6251B", "6261A", "6262A", "6330A", "5540A", "5540B", "R550A", "R540A", "T470A", "2510B", "2510R", "2510",
    };
    // Guards the list itself: a name dropped from it by mistake would otherwise go unnoticed.
    EXPECT_EQ (std::size (accepted), 46u);
    for (auto m : accepted)
        EXPECT_TRUE (Device::isAcceptedModel (m)) << m;
    // The whole string must match, including letter case: a bare prefix, an added suffix and a
    // leading space are each enough for refusal.
    for (auto m : { "", "no-such-model", "4650", "2510-unknown", " 6240A", "KX MONITOR", "kx3161a" })
        EXPECT_FALSE (Device::isAcceptedModel (m)) << m;
}

TEST_F (DeviceIdentity, FirstGenerationFieldsAreReadWithinThePayload)
{
    struct Case
    {
        const char* payload;
        const char* fields[5];
    };
    // A field ends at a space, at a dot or after eight characters. In the third row "6140AXXX"
    // fills the first field, "Y" opens the second and ends at the space, and the last "0300" finds
    // no place. The 36 characters of the fourth row fill four fields of eight and leave "6789" for
    // the fifth.
    const Case cases[] = {
        { "6140A 2 0008 0300 0300", { "6140A", "2", "0008", "0300", "0300" } },
        { "6140A.2 0008.0300 0300", { "6140A", "2", "0008", "0300", "0300" } },
        // A ninth character starts the next field; the rest shifts along.
        { "6140AXXXY 2 0008 0300 0300", { "6140AXXX", "Y", "2", "0008", "0300" } },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", { "ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ012345", "6789" } },
        // A payload that ends early leaves the later fields empty and takes
        // nothing of the CRC or the flag.
        { "6140A 2 0", { "6140A", "2", "0", "", "" } },
        { "4650A", { "4650A", "", "", "", "" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.payload);
        network.clearLog();
        auto& u = unitAt (9, 0x4242, "x");
        u.identity22 = c.payload;

        auto d = newDevice();
        // The query looks the unit up by this id; the device has no rid here.
        d->deviceId = 0x4242;
        EXPECT_TRUE (d->QuerySoftware());
        EXPECT_EQ (d->modelString, c.fields[0]);
        EXPECT_EQ (d->typeCode, c.fields[1]);
        EXPECT_EQ (d->hardwareVersion, c.fields[2]);
        EXPECT_EQ (d->microVersion, c.fields[3]);
        EXPECT_EQ (d->dspVersion, c.fields[4]);
        // Empty fields keep their separators, so "4650A" alone gives an identity line ending in
        // four spaces.
        EXPECT_EQ (d->infoLine, juce::StringArray (c.fields, 5).joinIntoString (" "));
        // Takes the unit off the network so that the next pass can put a new one with the same
        // address and id in its place.
        u.present = false;
    }
}

TEST_F (DeviceIdentity, FirstGenerationQueryFailures)
{
    // Too short a payload (four bytes): the query fails; with no model string
    // yet the device goes on and initData refuses it.
    unitAt (3, 0x0303, "x").identity22 = "614";
    auto d = newDevice();
    EXPECT_FALSE (d->initData (0x0303));
    EXPECT_TRUE (d->modelString.isEmpty());
    // Five empty fields joined by single spaces make four spaces. The line is therefore built even
    // though the reply was unusable.
    EXPECT_EQ (d->infoLine, "    ");

    // A silent unit, with a model string already known: false, nothing changed.
    auto& silent = unitAt (4, 0x0404, "x");
    // Only one request is ignored, so a second try would have been answered. The single 0x22 frame
    // counted below shows that the query makes none.
    silent.silentFrames = 1;
    auto known = newDevice();
    known->deviceId = 0x0404;
    known->modelString = "6240A";
    known->microVersion = "0300";
    EXPECT_FALSE (known->QuerySoftware());
    EXPECT_EQ (known->modelString, "6240A");
    EXPECT_EQ (known->microVersion, "0300");
    EXPECT_EQ (network.sentFrames (4, 0x22).size(), 1u);

    // An id that owns no address, and the id 0: nothing is sent.
    network.clearLog();
    known->deviceId = 0x999999;
    EXPECT_FALSE (known->QuerySoftware());
    known->deviceId = 0;
    EXPECT_FALSE (known->QuerySoftware());
    EXPECT_TRUE (network.sentFrames().empty());
}

TEST_F (DeviceIdentity, SecondGenerationTextIdentityAndBuildNumber)
{
    struct Case
    {
        const char* identity39;
        const char* model;
        const char* type;
        const char* micro;
        const char* dsp;
    };
    // The last part of the identity is what follows the third dot of the SW text: 1.12.2.5047
    // gives 5047. Without a third dot the BLD number is used, so 1.2.3 gives 100. A third dot with
    // nothing after it counts as present and gives an empty text. Leading blanks in the SW text
    // are kept, and the type replacement applies here too: R550A becomes 4 and 5540B becomes 9.
    const Case cases[] = {
        { "TYP-2;MOD-6241A;SW-1.12.2.5047;HW-3;BLD-100", "6241A", "2", "1.12.2.5047", "5047" },
        { "TYP-2;MOD-6241A;SW-  2.0.1.777;HW-3;BLD-100", "6241A", "2", "  2.0.1.777", "777" },
        { "TYP-2;MOD-6241A;SW-1.2.3;HW-3;BLD-100", "6241A", "2", "1.2.3", "100" },
        { "TYP-2;MOD-R550A;SW-1.2.3;HW-3;BLD-100", "R550A", "4", "1.2.3", "100" },
        { "TYP-3;MOD-5540B;SW-1.2.3.;HW-3;BLD-100", "5540B", "9", "1.2.3.", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identity39);
        auto& u = unitAt (7, 0x0707, "x");
        u.identity39 = c.identity39;
        // The second-generation class is what selects the 0x39 request; the model string is still
        // empty at this point.
        auto d = linkedDevice (7, 0x0707, "", "TwowayGen2");
        EXPECT_TRUE (d->QuerySoftware());
        EXPECT_EQ (d->modelString, c.model);
        EXPECT_EQ (d->typeCode, c.type);
        EXPECT_EQ (d->hardwareVersion, "3");
        EXPECT_EQ (d->microVersion, c.micro);
        EXPECT_EQ (d->dspVersion, c.dsp);
        EXPECT_EQ (d->infoLine, d->modelString + " " + c.type + " 3 " + c.micro + " " + c.dsp);
        u.present = false;
    }
    // Covers all the passes: no row fell back on the first-generation request.
    EXPECT_TRUE (network.sentFrames (7, 0x22).empty());
}

TEST_F (DeviceIdentity, SecondGenerationUnitThatDoesNotAnswer)
{
    // One ignored request for each of the two queries below.
    unitAt (5, 0x0505, "6241A").silentFrames = 2;

    auto known = linkedDevice (5, 0x0505, "6241A", "ThreewayGen2");
    known->typeCode = "3";
    known->dspVersion = "42";
    EXPECT_FALSE (known->QuerySoftware());
    EXPECT_EQ (known->modelString, "6241A");
    EXPECT_EQ (known->typeCode, "3");
    EXPECT_EQ (known->dspVersion, "42");
    // On failure with a known model the identity line is not built either, so it is still empty as
    // after construction.
    EXPECT_TRUE (known->infoLine.isEmpty());

    // Without a model string the unchanged fields make the identity line.
    auto unknown = linkedDevice (5, 0x0505, "", "SubwooferGen2");
    // True does not mean that the unit answered. With no model string yet, the query goes on with
    // the fields it has.
    EXPECT_TRUE (unknown->QuerySoftware());
    EXPECT_EQ (unknown->infoLine, "    ");
    // Two queries and two frames: each query asks once and does not try again.
    EXPECT_EQ (network.sentFrames (5, 0x39).size(), 2u);
}

TEST_F (DeviceIdentity, KXMonitorHasNoNode)
{
    auto d = newDevice();
    d->deviceId = 100;
    d->modelString = "KX Monitor";
    d->typeCode = "2";
    // The query leaves these fields as they are and only joins them into the identity line, so
    // they must be filled beforehand.
    d->hardwareVersion = d->microVersion = d->dspVersion = "0001";
    EXPECT_TRUE (d->QuerySoftware());
    EXPECT_EQ (d->infoLine, "KX Monitor 2 0001 0001 0001");
    EXPECT_TRUE (network.sentFrames().empty());
}

TEST_F (DeviceIdentity, SerialText)
{
    struct Case
    {
        const char* model;
        juce::int64 id;
        int output;
        const char* serial;
    };
    // A KX monitor's output number becomes a pair number and a letter: (output + 1) / 2, then A
    // for odd and B for even. Output 3 gives 2A, 8 gives 4B and 0 gives 0B. For other models the
    // output plays no part, and a negative id keeps its sign.
    const Case cases[] = {
        { "6240A", 100, 3, "100" },           { "6240A", -5, 0, "-5" },
        { "KX Monitor", 100, 1, "100_KX_1A" }, { "KX Monitor", 100, 2, "100_KX_1B" },
        { "KX Monitor", 100, 3, "100_KX_2A" }, { "KX Monitor", 100, 8, "100_KX_4B" },
        { "KX Monitor", 100, 0, "100_KX_0B" },
    };
    for (const auto& c : cases)
    {
        Device d;
        d.modelString = c.model;
        d.deviceId = c.id;
        d.kxOutput = c.output;
        EXPECT_EQ (d.getSerialString(), c.serial);
    }

    Device swapped;
    swapped.modelString = "KX Monitor";
    swapped.kxOutput = 5;
    // Only the id is replaced. Output 5 is kept and still reads as 3A.
    swapped.setSerial (7);
    EXPECT_EQ (swapped.deviceId, 7);
    EXPECT_EQ (swapped.getSerialString(), "7_KX_3A");
}

TEST_F (DeviceIdentity, Barcode)
{
    auto& u = unitAt (6, 0x0606, "6240A");
    auto d = linkedDevice (6, 0x0606, "6240A", "TwowayGen1");

    u.barcode = "ab12cd";
    d->Send_ReadBarcode();
    EXPECT_EQ (d->barcode, "AB12CD");
    // Stops the test here if no frame was sent, because the next line takes the first element.
    ASSERT_EQ (network.sentFrames (6, 0x19).size(), 1u);
    EXPECT_EQ (sim::hex (network.sentFrames (6, 0x19)[0]), "06 19 01");

    // A payload under five bytes (three characters and the zero) keeps the old value.
    u.barcode = "xyz";
    d->Send_ReadBarcode();
    EXPECT_EQ (d->barcode, "AB12CD");

    // A unit that does not answer keeps it too.
    u.barcode = "other1";
    u.silentFrames = 1;
    d->Send_ReadBarcode();
    EXPECT_EQ (d->barcode, "AB12CD");

    // Without an address, and for a KX monitor, nothing is sent.
    network.clearLog();
    // The request goes to the rid, so 0 stops it although the device id still belongs to a unit.
    d->rid = 0;
    d->Send_ReadBarcode();
    // The address is valid again, so that the model name alone is what keeps the request from
    // being sent.
    d->rid = 6;
    d->modelString = "KX Monitor";
    d->Send_ReadBarcode();
    EXPECT_TRUE (network.sentFrames().empty());
}

TEST_F (DeviceIdentity, ModelFeatureLists)
{
    struct Case
    {
        const char* model;
        bool extraGain;
        bool dips;
    };
    // The two features are independent: the rows cover both, either one and neither. A device with
    // no model string has neither.
    const Case cases[] = {
        { "4630A", true, false }, { "6240A", false, true }, { "3282A", true, false }, { "T470A", true, true },
        { "6251B", true, true },  { "3250A", false, false }, { "6220A", false, false }, { "2510", false, true },
        { "", false, false },
    };
    for (const auto& c : cases)
    {
        Device d;
        d.modelString = c.model;
        EXPECT_EQ (d.getHasExtraGain(), c.extraGain) << c.model;
        EXPECT_EQ (d.getHasDips(), c.dips) << c.model;
    }
}

TEST_F (DeviceIdentity, UpdateCheckByModelClass)
{
    // A marker text: as long as it stays, the check has returned without writing a status.
    juce::String status = "untouched";

    Device noModel;
    EXPECT_EQ (noModel.getUpdateAvailable (&status), -1);
    // For these classes the result is the same as with no model at all: -1 and no status text.
    for (const char* cls : { "SubwooferGen1", "KXMonitorGen1", "UnKnowDevice" })
    {
        RecordingDeviceModel m (cls);
        Device d;
        d.model = &m;
        EXPECT_EQ (d.getUpdateAvailable (&status), -1) << cls;
        EXPECT_EQ (d.flashGen1, nullptr);
        EXPECT_EQ (d.flashGen2, nullptr);
    }
    EXPECT_EQ (status, "untouched");

    RecordingDeviceModel gen1 ("ThreewayGen1_1");
    Device first;
    first.model = &gen1;
    first.infoLine = "6251A 3 0008 0300 0300";
    // The result is -1 here as well, so it cannot tell "nothing to check" from "nothing newer".
    // Only the status text shows the difference.
    EXPECT_EQ (first.getUpdateAvailable (&status), -1);   // no image embedded for it
    EXPECT_EQ (status, "Up-to-date");

    RecordingDeviceModel gen2 ("TwowayGen2");
    Device second;
    second.model = &gen2;
    // Puts the marker back. Otherwise the text left by the first-generation check would satisfy
    // the next expectation.
    status = "untouched";
    EXPECT_EQ (second.getUpdateAvailable (&status), -1);
    EXPECT_EQ (status, "Up-to-date");

    // The check is a lookup: the updaters are made by the update itself.
    EXPECT_EQ (first.flashGen1, nullptr);
    EXPECT_EQ (second.flashGen2, nullptr);
}

TEST_F (DeviceIdentity, ConstructionGivesTheDocumentedStartValues)
{
    // No engine and no model are set, so the values come from construction alone.
    Device d;
    EXPECT_EQ (d.placeState, "notplaced");
    EXPECT_EQ (d.XPos, -1);
    EXPECT_EQ (d.YPos, -1);
    EXPECT_EQ (d.ZPos, 1);
    EXPECT_EQ (d.inputLevel, -130);
    EXPECT_EQ (d.value46, -130);
    EXPECT_EQ (d.outputLevel1, -130);
    EXPECT_EQ (d.outputLevel3, -130);
    for (int c : d.defaultChannels)
        EXPECT_EQ (c, 0);
}

// Every model the simulated network can hold reports its family's type code,
// so the room grid draws the family's picture (a subwoofer is never drawn as
// a monitor, whose click would open the subwoofer's settings).
TEST_F (DeviceIdentity, EverySimulatedModelIsDrawnAsItsFamily)
{
    // The type code alone does not decide the picture: 4650A and 4650CF are of the same family but
    // have different keys, and so do 5540A and 5540B.
    const std::pair<const char*, const char*> cases[] = {
        { "3160A", "Subwoofer3900" },   { "KX3161A", "Subwoofer3900" },  { "3170A", "Subwoofer3900" },
        { "3171A", "Subwoofer3900" },   { "3250A", "Subwoofer3900" },    { "3260A", "Subwoofer3900" },
        { "3270A", "Subwoofer3900" },   { "3271A", "Subwoofer3900" },    { "3280A", "Subwoofer3900" },
        { "3282A", "x3282" },           { "4630A", "Threeway4630" },     { "4630AC", "Threeway4630" },
        { "4635A", "Threeway4650CF" },  { "4640A", "Threeway4650CF" },   { "4645A", "Threeway4600" },
        { "4650A", "Threeway4650" },    { "4650AC", "Threeway4650" },    { "4650CF", "Threeway4650CF" },
        { "4650DF", "Threeway4650CF" }, { "4655A", "Threeway4650CF" },   { "4610C", "x4670" },
        { "4620A", "x4670" },           { "4670A", "x4670" },            { "6262A", "x4670" },
        { "6140A", "Twoway6900" },      { "6150A", "Twoway6900" },       { "6220A", "Twoway6900" },
        { "6230A", "Twoway6900" },      { "6240A", "Twoway6900" },       { "6250A", "Twoway6900" },
        { "6330A", "Twoway6900" },      { "6160A", "Threeway6160" },     { "6231A", "Threeway6251" },
        { "6241A", "Threeway6251" },    { "6251A", "Threeway6251" },     { "6251B", "Threeway6251" },
        { "6261A", "Threeway6251" },    { "5540A", "D5540" },            { "5540B", "D5540B" },
        { "R550A", "woofersystem" },    { "R540A", "woofersystem" },     { "T470A", "T470" },
        { "2510B", "2510" },            { "2510R", "2510" },             { "2510", "2510" },
    };
    // Raised before each use, so the first model gets 0x0901 and no two models share an id,
    // although all of them take address 9 in turn.
    uint32_t id = 0x0900;
    for (const auto& [model, picture] : cases)
    {
        SCOPED_TRACE (model);
        // The class comes from the factory, so each model is asked with the request that belongs
        // to its generation. It is held as a copy and does not depend on the factory's result
        // staying alive.
        const auto cls = DeviceModelFactory::forModelString (model).model->className;
        auto& u = unitAt (9, ++id, model);
        auto d = linkedDevice (9, id, model, cls);
        // Without an answer the type code would be empty and the picture check would say nothing,
        // so the test ends here on failure.
        ASSERT_TRUE (d->QuerySoftware());
        EXPECT_EQ (d->typeCode, juce::String (sim::typeCodeOf (model)));
        EXPECT_EQ (Device::pictureKeyFor (d->typeCode, d->modelString, d->pictureKey), picture);
        u.present = false;
    }
}

TEST_F (DeviceIdentity, WindowTitlesNameTheBarcodeOnlyWhenThereIsOne)
{
    auto d = newDevice();
    d->deviceId = 1048579;
    d->name = "6251B - 1048579";
    // With an empty barcode the title is the name alone, with no trailing separator. Once there is
    // a barcode, the id follows it after a slash, although the name already ends with it.
    EXPECT_EQ (d->titleText(), "6251B - 1048579");
    d->barcode = "QX1234";
    EXPECT_EQ (d->titleText(), "6251B - 1048579 - QX1234/1048579");
}

// Needs no simulated network, since the factory works from the name alone.
TEST (DeviceModelClasses, ClassNamesFromAFileMatchWithoutRegardToLetterCase)
{
    // As read from a setup file (bytes, not a string) and as a string: the same model either way.
    struct Case
    {
        const char* name;
        const char* className;   // of the model made
    };
    // Apart from letter case the whole name must match: one character too few, one too many or a
    // space inside gives the unknown class. The last row holds an o with two dots as two UTF-8
    // bytes, which does not count as a plain o.
    const Case cases[] = {
        { "TwowayGen1", "TwowayGen1" },
        { "twowaygen1", "TwowayGen1" },
        { "THREEWAYGEN1_1", "ThreewayGen1_1" },
        { "WooferExtensionGEN2", "WooferExtensionGen2" },
        { "aesebudevgen2", "AesEbuDevGen2" },
        { "TwowayGen", "UnKnowDevice" },
        { "TwowayGen12", "UnKnowDevice" },
        { "Twoway Gen1", "UnKnowDevice" },
        { "", "UnKnowDevice" },
        { "Tw\xC3\xB6wayGen1", "UnKnowDevice" },
    };
    for (const auto& c : cases)
    {
        const auto fromBytes = DeviceModelFactory::forClassName (SetupField (c.name));
        // Decoded as UTF-8, so that this string holds the same text as the bytes given to the
        // field above.
        const auto fromString = DeviceModelFactory::forClassName (juce::String::fromUTF8 (c.name));
        // A name without a match still yields a model object, of class UnKnowDevice, so the
        // pointer can be followed in every row.
        EXPECT_EQ (fromBytes->className, c.className) << c.name;
        EXPECT_EQ (fromString->className, c.className) << c.name;
    }
}
