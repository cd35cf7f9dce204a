import { useEffect, useState } from 'react';
import { ArtFrame } from './ArtFrame';
import { Button } from './Button';
import { MISSING_REQUEST, requestIdOf } from './consent';
import { decideRequest, fetchRequestDetails } from './consentData';
import { LOADING_TEXT } from './frames';

type View =
  | { kind: 'loading' }
  | { kind: 'error'; message: string }
  | { kind: 'details'; clientName: string; redirectUri: string | null };

type Decision = 'approve' | 'deny';

const READ_ITEMS = ['보유 종목·수량·평단·수익률 (내가 넣은 매매 기록)', '내 종목 최근 소식', '현재가·차트 지표'];

// Where the signed-in user allows or refuses another application's request to read their investment
// data. Every error is final: the user starts the connection again from that application.
export function ConsentScreen() {
  const [requestId] = useState(() => requestIdOf(window.location.search));
  const [view, setView] = useState<View>(() =>
    requestId === null ? { kind: 'error', message: MISSING_REQUEST } : { kind: 'loading' },
  );
  const [deciding, setDeciding] = useState<Decision | null>(null);

  useEffect(() => {
    if (requestId === null) return;
    let active = true;
    void fetchRequestDetails(requestId).then((outcome) => {
      if (!active) return;
      // A request decided earlier goes straight back to the application; the page stays as it is
      // until the browser leaves.
      if (outcome.kind === 'redirect') window.location.assign(outcome.url);
      else setView(outcome);
    });
    return () => {
      active = false;
    };
  }, [requestId]);

  async function decide(decision: Decision) {
    if (requestId === null || deciding !== null) return;
    setDeciding(decision);
    const outcome = await decideRequest(requestId, decision);
    if (outcome.kind === 'redirect') {
      window.location.assign(outcome.url);
      return;
    }
    setView(outcome);
    setDeciding(null);
  }

  return (
    <ArtFrame artSize={320}>
      <ConsentBody view={view} deciding={deciding} onDecide={(decision) => void decide(decision)} />
    </ArtFrame>
  );
}

function ConsentBody({
  view,
  deciding,
  onDecide,
}: {
  view: View;
  deciding: Decision | null;
  onDecide: (decision: Decision) => void;
}) {
  if (view.kind === 'loading') {
    return (
      <p className="art-frame__sub" role="status">
        {LOADING_TEXT}
      </p>
    );
  }
  if (view.kind === 'error') {
    return (
      <div className="consent" role="alert">
        <h1 className="art-frame__title">연결하지 못했어요</h1>
        <p className="art-frame__sub">{view.message}</p>
      </div>
    );
  }
  return (
    <div className="consent">
      <h1 className="art-frame__title">{view.clientName}</h1>
      <p className="art-frame__sub">이 앱이 내 느긋살이 계정으로 아래 정보를 읽으려고 해요</p>
      <ul className="consent__items">
        {READ_ITEMS.map((item) => (
          <li key={item}>{item}</li>
        ))}
      </ul>
      <p className="consent__note">
        읽기만 해요. 매매 기록을 바꾸거나 주문할 수는 없어요. 연결은 Supabase 계정 설정에서 언제든 끊을 수 있어요.
      </p>
      {view.redirectUri ? <p className="consent__note">허락하면 돌아갈 곳: {view.redirectUri}</p> : null}
      <div className="consent__actions">
        <Button busy={deciding === 'approve'} disabled={deciding !== null} onClick={() => onDecide('approve')}>
          허락
        </Button>
        <Button variant="weak" busy={deciding === 'deny'} disabled={deciding !== null} onClick={() => onDecide('deny')}>
          거절
        </Button>
      </div>
    </div>
  );
}
