import { LoadingLine, PageFrame, SectionCard } from '../foundation/frames';
import { useProfile } from '../foundation/ProfileProvider';
import { Tag } from '../foundation/Tag';
import { fetchQuotes, loadTrades } from '../money/investData';
import { loadLedgerMonth } from '../money/ledgerData';
import { cardSlots, interestsOf, NO_INTERESTS, type CardSlot, type DashboardLoads } from './dashboard';
import { loadDailyReport, loadDietProfile, loadDietWeek, loadWorkoutWeek } from './dailyData';
import { DietCard } from './DietCard';
import { HoldingsCard } from './HoldingsCard';
import { greetingOf } from './report';
import { ReportCard } from './ReportCard';
import { SpendingCard } from './SpendingCard';
import { useDailyReport, type LoadDailyReport } from './useDailyReport';
import { useDashboardData } from './useDashboardData';
import { WorkoutCard } from './WorkoutCard';
import './daily.css';

/** What the dashboard asks of the service; the page passes the real calls, tests their stand-ins. */
export interface DashboardCalls extends DashboardLoads {
  loadDailyReport: LoadDailyReport;
}

const SERVICE_CALLS: DashboardCalls = {
  loadDailyReport,
  loadDietWeek: (today) => loadDietWeek(today),
  loadDietProfile,
  loadWorkoutWeek: (today, zone) => loadWorkoutWeek(today, zone),
  loadTrades,
  fetchQuotes,
  loadLedgerMonth,
};

/** The profile fields the dashboard reads. */
export interface DashboardProfile {
  nickname: string | null;
  interests: unknown;
  briefing_time: string | null;
}

export default function DashboardPage() {
  const { profile } = useProfile();
  // Nothing shows until the profile is there; the shell decides what the window shows meanwhile.
  if (profile === null) return null;
  return <DashboardScreen profile={profile} calls={SERVICE_CALLS} />;
}

export function DashboardScreen({ profile, calls }: { profile: DashboardProfile; calls: DashboardCalls }) {
  const interests = interestsOf(profile.interests);
  const { report, pending } = useDailyReport(calls.loadDailyReport);
  const data = useDashboardData(interests, calls);
  const slots = cardSlots(interests, data);

  return (
    <PageFrame title={greetingOf(profile.nickname)} sub="오늘도 느긋하게 살아보자" className="dashboard">
      <ReportCard report={report} pending={pending} briefingTime={profile.briefing_time} />
      <div className="grid">
        {slots.map((slot) => (
          <Card key={slotKey(slot)} slot={slot} />
        ))}
      </div>
      {data === null ? <LoadingLine className="dashboard__loading" /> : null}
    </PageFrame>
  );
}

function slotKey(slot: CardSlot): string {
  return slot.kind === 'announcement' ? `announcement:${slot.key}` : slot.kind;
}

function Card({ slot }: { slot: CardSlot }) {
  switch (slot.kind) {
    case 'diet':
      return <DietCard days={slot.days} target={slot.target} />;
    case 'workout':
      return <WorkoutCard week={slot.week} />;
    case 'holdings':
      return <HoldingsCard holdings={slot.holdings} />;
    case 'announcement':
      return (
        <SectionCard
          title={
            <>
              {slot.announcement.title} <Tag>{slot.announcement.tag}</Tag>
            </>
          }
          empty={slot.announcement.text}
        />
      );
    case 'hint':
      return (
        <section className="card interest dash-hint">
          <p className="interest__empty">{NO_INTERESTS}</p>
        </section>
      );
    case 'spending':
      return <SpendingCard summary={slot.month.summary} />;
  }
}
