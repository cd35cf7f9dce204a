import { useEffect, useState } from 'react';
import { deviceZone, todayKey, type DayKey } from '../foundation/days';
import { ErrorLine } from '../foundation/Field';
import { LoadingLine, PageFrame, SectionCard, Stat } from '../foundation/frames';
import { summarizeCosts, type CostGroup, type CostSummary, type LlmCallRow } from './cost';
import { CostChart } from './CostChart';
import { dollarText, featureLabel, providerLabel, wonEstimate } from './costTexts';
import { loadLlmCalls } from './dailyData';
import { wholeText } from './numbers';
import './daily.css';
// The lists' call counts use the ledger's count style.
import '../money/ledger.css';

export type LoadLlmCalls = (today: DayKey) => Promise<LlmCallRow[]>;

const SUB = '모델을 부를 때마다 남긴 기록(llm_calls)을 합친 값이에요. 원화는 1달러 1,400원으로 계산';
const LIST_LENGTH = 10;

type CostState = { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready'; summary: CostSummary };

export default function CostPage() {
  return <CostScreen loadCalls={loadLlmCalls} />;
}

/** The page loads once when it opens; it is not refreshed while it stays open. */
export function CostScreen({ loadCalls }: { loadCalls: LoadLlmCalls }) {
  const [state, setState] = useState<CostState>({ status: 'loading' });

  useEffect(() => {
    let current = true;
    const today = todayKey();
    const zone = deviceZone();
    loadCalls(today).then(
      (rows) => {
        if (current) setState({ status: 'ready', summary: summarizeCosts(rows, today, zone) });
      },
      (error: unknown) => {
        const message = error instanceof Error && error.message !== '' ? error.message : '불러오지 못했어요';
        if (current) setState({ status: 'failed', message });
      },
    );
    return () => {
      current = false;
    };
  }, [loadCalls]);

  return (
    <PageFrame title="AI 비용" sub={SUB} className="cost">
      {state.status === 'loading' ? <LoadingLine /> : null}
      {state.status === 'failed' ? <ErrorLine>{state.message}</ErrorLine> : null}
      {state.status === 'ready' ? <CostFigures summary={state.summary} /> : null}
    </PageFrame>
  );
}

function CostFigures({ summary }: { summary: CostSummary }) {
  const { month, paid } = summary;
  return (
    <>
      <div className="invest__summary">
        <Stat label="이번 달 전체" value={dollarText(month.cost)} small={wonEstimate(month.cost)} />
        <Stat
          label="유료 Claude · 크레딧이 줄어드는 곳"
          value={<span className={paid.cost > 0 ? 'is-up' : undefined}>{dollarText(paid.cost)}</span>}
          small={`${wholeText(paid.calls)}번`}
        />
        <Stat label="앱 / 개발용 평가" value={dollarText(month.appCost)} small={`/ ${dollarText(month.evalCost)}`} />
        <Stat
          label="호출 · 실패"
          value={`${wholeText(month.calls)}번`}
          small={`실패 ${wholeText(month.errors)}번 · 지난달 ${dollarText(summary.previousMonthCost)}`}
        />
      </div>
      <CostChart days={summary.days} />
      <div className="cost__lists">
        <GroupList title="회사별 (이번 달)" groups={summary.byProvider} label={providerLabel} empty="아직 호출이 없어요" />
        <GroupList title="기능별 (앱)" groups={summary.byFeature} label={featureLabel} empty="아직 호출이 없어요" />
        <GroupList
          title="개발용 평가"
          groups={summary.byEval}
          label={(key) => key}
          empty="이번 달 기록된 평가가 없어요 (11-05부터 기록)"
        />
      </div>
    </>
  );
}

interface GroupListProps {
  title: string;
  groups: readonly CostGroup[];
  label: (key: string) => string;
  empty: string;
}

function GroupList({ title, groups, label, empty }: GroupListProps) {
  return (
    <SectionCard title={title} empty={groups.length === 0 ? empty : undefined}>
      <ul className="dash-holdings">
        {groups.slice(0, LIST_LENGTH).map((group) => (
          <li key={group.key}>
            <span>
              {label(group.key)} <small className="ledger__count">{wholeText(group.calls)}번</small>
            </span>
            <span className="dash-holdings__value">{dollarText(group.cost)}</span>
          </li>
        ))}
      </ul>
    </SectionCard>
  );
}
