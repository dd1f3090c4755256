// Report models for the set-building tests.

#include <memory>

#include "reports/report_model.h"

std::shared_ptr<CModel> MakeTestModel() { return std::make_shared<CModel>(); }
