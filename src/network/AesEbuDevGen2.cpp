/*
 * Passes eight channel selections to the base class as one array in input order and supplies the
 * hook that encodes a selection with the 24-bit builder, addressed to rid, in messageBuffer.
 */
#include "AesEbuDevGen2.h"

#include "vkMessageFormat.h"

AesEbuDevGen2::AesEbuDevGen2() : DigitalInterfaceModel ("AesEbuDevGen2", 8, 16) {}

AesEbuDevGen2::AesEbuDevGen2 (const AesEbuDevGen2& other, bool full) : DigitalInterfaceModel (other, full) {}

void AesEbuDevGen2::setDefaultAES_EBU_Channel_24 (int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8,
                                                  bool send, bool noStore)
{
    const int selections[] { c1, c2, c3, c4, c5, c6, c7, c8 };
    setSelections (selections, send, noStore);
}

void AesEbuDevGen2::buildSelection (int path, int mode, int channels)
{
    AudioInput::setGen2_24bit (&messageBuffer, rid, path, mode, channels);
}
