// The reply of the two classifier commands: the status record, or the failure text unchanged.
#pragma once

#include "ipc/invoke_request.h"
#include "ml/model_status.h"
#include "platform/result.h"

void reply_model_status(InvokeRequest& request, const Result<ml::ModelStatus>& outcome);
