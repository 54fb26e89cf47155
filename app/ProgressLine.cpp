#include "ProgressLine.h"

#include "engine/OutputLayout.h"
#include "engine/ProgressEstimate.h"

#include <QObject>
#include <algorithm>

namespace quorvel {
namespace {

QString durationText(int64_t seconds)
{
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void ProgressLine::begin(Clock::time_point start, bool readsEverythingBack)
{
    start_ = start;
    readsBack_ = readsEverythingBack;
    phaseStart_.reset();
}

QString ProgressLine::line(const JobFigures& figures, Clock::time_point now)
{
    const int64_t total = figures.total;
    const int64_t verified = readsBack_ ? figures.verified : 0;
    const int64_t verifying = readsBack_ ? figures.verifying : 0;
    QString line;
    ProgressEstimate estimate;
    if (verifying > 0) {
        // Every byte is written: what is left is read back, at the read-back's own speed.
        if (!phaseStart_) {
            phaseStart_ = now;
            verifiedAtPhaseStart_ = verified;
        }
        estimate = estimateProgress(verified - verifiedAtPhaseStart_, total - verifiedAtPhaseStart_,
                                    now - *phaseStart_);
        line = QObject::tr("Verifying part %1 (%2 of %3)")
                   .arg(QString::fromStdString(partName(verifying - 1)))
                   .arg(verifying)
                   .arg(figures.parts);
    } else {
        // A copy that reads back as it goes has the read-back still to do beside it.
        estimate = estimateProgress(figures.written + verified, readsBack_ ? 2 * total : total,
                                    now - start_);
        if (readsBack_ && estimate.bytesPerSecond)
            estimate.bytesPerSecond =
                estimateProgress(figures.written, total, now - start_).bytesPerSecond;
        // The part as the job tells it; until it has begun one, the line says it is starting.
        // It is named as its file is, as a failure names it, with its place among the parts.
        line = figures.parts > 0 ? QObject::tr("Part %1 (%2 of %3)")
                                       .arg(QString::fromStdString(partName(figures.part - 1)))
                                       .arg(figures.part)
                                       .arg(figures.parts)
                                 : QObject::tr("Starting");
    }
    if (estimate.bytesPerSecond)
        line += QStringLiteral(" · %1 MB/s").arg(*estimate.bytesPerSecond / 1e6, 0, 'f', 1);
    if (estimate.secondsLeft)
        line += QObject::tr(" · %1 left").arg(durationText(*estimate.secondsLeft));
    return line;
}

std::optional<double> ProgressLine::wholeJobFraction(const JobFigures& figures) const
{
    const int64_t total = figures.total;
    if (total <= 0)
        return std::nullopt;
    const int64_t done = std::min(figures.written, total) + std::min(figures.verified, total);
    return static_cast<double>(done) / (2.0 * static_cast<double>(total));
}

}  // namespace quorvel
