/*
 * Passes four channel selections to the base class in input order and supplies the hook that
 * encodes a selection as a request in messageBuffer.
 */
#include "AesEbuDev.h"

#include "vkMessageFormat.h"

AesEbuDev::AesEbuDev() : DigitalInterfaceModel ("AesEbuDev", 4, 8) {}

AesEbuDev::AesEbuDev (const AesEbuDev& other, bool full) : DigitalInterfaceModel (other, full) {}

void AesEbuDev::setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore)
{
    const int selections[] { c1, c2, c3, c4 };
    setSelections (selections, send, noStore);
}

void AesEbuDev::buildSelection (int path, int mode, int channels)
{
    AudioInput::setGen2 (&messageBuffer, rid, path, mode, 0, channels);
}
