#pragma once

#include "DigitalInterfaceModel.h"

// The 4-input digital interface ("5540A"); its selection goes out as command 0x40.
class AesEbuDev : public DigitalInterfaceModel
{
public:
    AesEbuDev();
    AesEbuDev (const AesEbuDev& other, bool full);

    void setDefaultAES_EBU_Channel (int c1, int c2, int c3, int c4, bool send, bool noStore) override;

private:
    void buildSelection (int path, int mode, int channels) override;
};
