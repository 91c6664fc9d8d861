#include "SHistoryPage.h"

#include "SEditPage.h"

void CSHistoryPage::StepsDropped(int nFirst) {
  if (m_pEditPage) m_pEditPage->OnHistoryStepsDropped(nFirst);
}
