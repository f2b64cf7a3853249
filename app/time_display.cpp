// The digital look of the time displays.
#include "app/time_display.h"

#include "styled/labels.h"

#include <QFont>

void SetUpTimeDisplay(TStyLabel* label, int pixelHeight, int tracing)
{
    // The font is requested by family and sized in pixels. SetAutoSize(false) keeps the label's
    // size fixed as the text changes, and light and shadow share one colour.
    QFont f(QStringLiteral("Digital Readout Thick"));
    f.setPixelSize(pixelHeight);
    label->SetLabelFont(f);
    label->SetFontColor(clGreen);
    label->SetColor(clBlack);
    label->SetAutoSize(false);
    label->SetAlignment(agCenter);
    label->SetOptions(0);
    label->Bevel()->SetMode(bmCustom);
    label->Bevel()->SetStyleInner(bvLowered);
    TStyFxCaption* fx = label->FontFX();
    fx->SetStyle(tdRaisedShadow);
    fx->SetLightColor(clActiveBorder);
    fx->SetShadowColor(clActiveBorder);
    fx->SetTracing(tracing);
}
