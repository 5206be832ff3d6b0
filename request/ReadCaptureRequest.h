// Reads and validates the capture request from the script's descriptor.
#pragma once

#include "common/ReadableDescriptor.h"
#include "host/ExportRecord.h"
#include "request/CaptureRequest.h"

// Makes the script's descriptor readable into `readableDescriptor` (which
// the caller holds: it is freed when the caller's holder goes), copies the script's saved-state value into
// exportRecord->dirty as soon as it is read, then reads the output
// directory, the region and the selection flag and checks them against the
// document. Raises CaptureFailure at the first problem.
CaptureRequest readCaptureRequest(ExportRecord* exportRecord, const PSActionDescriptorProcs* descriptorSuite,
                                  ReadableDescriptor& readableDescriptor);
