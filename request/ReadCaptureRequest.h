// Reads and validates the capture request from the script's descriptor.
#pragma once

#include "common/ReadableDescriptor.h"
#include "host/ExportRecord.h"
#include "request/CaptureRequest.h"

// Makes the script's descriptor readable into `readableDescriptor` (the
// caller's owner, which frees it), copies the script's 'pDty' value into
// exportRecord->dirty as soon as it is read, then reads the output
// directory, the region and the selection flag and checks them against the
// document. Raises CaptureFailure at the first problem.
CaptureRequest readCaptureRequest(ExportRecord* exportRecord, const PSActionDescriptorProcs* descriptorSuite,
                                  ReadableDescriptor& readableDescriptor);
