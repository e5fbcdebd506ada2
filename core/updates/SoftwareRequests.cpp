#include "core/updates/SoftwareRequests.h"

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::deleteActivitiesRequest(const OperationToken& token) {
  ContinueRequiredSoftwareRequest request;
  request.mOriginalStatus = kDeleteActivities;
  request.mToken = token;
  return request;
}

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::pendingGolfMapRequest(
    const OperationToken& token, const QVariantList& pendingCourses) {
  ContinueRequiredSoftwareRequest request;
  request.mOriginalStatus = kPendingGolfMaps;
  request.mToken = token;
  request.mPendingCourses = pendingCourses;
  return request;
}

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::deleteGolfMapRequest(
    const OperationToken& token, const QVariantList& coursesToRemove) {
  ContinueRequiredSoftwareRequest request;
  request.mOriginalStatus = kDeleteGolfMaps;
  request.mToken = token;
  request.mCoursesToRemove = coursesToRemove;
  return request;
}
