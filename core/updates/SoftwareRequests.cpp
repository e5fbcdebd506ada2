#include "core/updates/SoftwareRequests.h"

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::make(quint64 status, const OperationToken& token,
                                                                      const QList<MapUpdateKey>& pendingCourses,
                                                                      const QList<MapUpdateKey>& coursesToRemove) {
  ContinueRequiredSoftwareRequest request;
  request.mOriginalStatus = status;
  request.mToken = token;
  request.mPendingCourses = pendingCourses;
  request.mCoursesToRemove = coursesToRemove;
  return request;
}

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::deleteActivitiesRequest(const OperationToken& token) {
  return make(kDeleteActivities, token, {}, {});
}

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::pendingGolfMapRequest(
    const OperationToken& token, const QList<MapUpdateKey>& pendingCourses) {
  return make(kPendingGolfMaps, token, pendingCourses, {});
}

ContinueRequiredSoftwareRequest ContinueRequiredSoftwareRequest::deleteGolfMapRequest(
    const OperationToken& token, const QList<MapUpdateKey>& coursesToRemove) {
  return make(kDeleteGolfMaps, token, {}, coursesToRemove);
}
