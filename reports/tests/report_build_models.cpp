// Report models for the set-building tests, made where the model base is
// known (its kind names differ in form from the settings' own).

#include <memory>

#include "reports/report_model.h"

std::shared_ptr<CModel> MakeTestModel() { return std::make_shared<CModel>(); }
