#pragma once

#include "DigitalInterfaceModel.h"

// The 8-input digital interface ("5540B"); its selection goes out as command 0x44.
class AesEbuDevGen2 : public DigitalInterfaceModel
{
public:
    AesEbuDevGen2();
    AesEbuDevGen2 (const AesEbuDevGen2& other, bool full);

    void setDefaultAES_EBU_Channel_24 (int c1, int c2, int c3, int c4, int c5, int c6, int c7, int c8, bool send,
                                       bool noStore) override;

private:
    void buildSelection (int path, int mode, int channels) override;
};
