#pragma once
// The builders of the report kinds that have a model here: snapshot, modal
// day, logbook, daily statistics and meal event. Each makes its kind's model
// from the frozen meter record of the build inputs, sets its dates, targets
// and titles, hooks the page margin block into its PDF and print pages and
// counts its pages; the modal-day and meal-event builders also install
// their kind's page drawer. Meter settings have no model: their items keep
// their place in the set and build nothing.
//
// Usage: request.builderFor = ReportBuilderFor;

#include "reports/report_set.h"

// The builder of a kind; empty for a kind that builds nothing here.
ReportItemBuilder ReportBuilderFor(int kind);
