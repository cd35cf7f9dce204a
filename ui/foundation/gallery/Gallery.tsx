import { useState, type ReactNode } from 'react';
import { Button } from '../Button';
import { Chip, ChipTabs } from '../Chip';
import { ErrorLine, Field, FieldFrame } from '../Field';
import { CenterPage, LoadingLine, PageFrame, SectionCard, Stat } from '../frames';
import { Mascot } from '../Mascot';
import { FACE_CENTRES, PICTURE_NAMES } from '../mascot';
import { changeClass, moneyText } from '../money';
import { DialogPanel, OverlayDialog } from '../OverlayDialog';
import { Tag } from '../Tag';
import { colorProperties, radii, spacing } from '../tokens';
import { PictureBoundary } from './PictureBoundary';

// A development page that shows every shared piece at once, so a change to a token or a control can be
// checked by eye in one place. It is not part of the built screens.

type Tab = 'chat' | 'game' | 'memo';

const TABS = [
  { id: 'chat', label: '대화' },
  { id: 'game', label: '게임' },
  { id: 'memo', label: '기억' },
] as const satisfies ReadonlyArray<{ id: Tab; label: string }>;

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="gallery__section">
      <h2 className="interest__title">{title}</h2>
      {children}
    </section>
  );
}

function Tokens() {
  return (
    <Section title="색 토큰">
      <div className="gallery__swatches">
        {colorProperties.map(([property, value]) => (
          <div key={property} className="gallery__swatch">
            <span className="gallery__chip-colour" style={{ background: `var(${property})` }} />
            <code>{property}</code>
            <span className="gallery__value">{value}</span>
          </div>
        ))}
      </div>
      <div className="gallery__row gallery__row--end">
        {Object.entries(spacing).map(([step, px]) => (
          <div key={step} className="gallery__space">
            <span style={{ width: `var(--space-${step})`, height: `var(--space-${step})` }} />
            <code>--space-{step}</code>
            <span className="gallery__value">{px}px</span>
          </div>
        ))}
        {Object.entries(radii).map(([step, px]) => (
          <div key={step} className="gallery__space">
            <span className="gallery__radius" style={{ borderRadius: `var(--radius-${step})` }} />
            <code>--radius-{step}</code>
            <span className="gallery__value">{px}px</span>
          </div>
        ))}
      </div>
    </Section>
  );
}

function Type() {
  return (
    <Section title="글꼴">
      <div className="gallery__type">
        {[400, 500, 600, 700, 800].map((weight) => (
          <p key={weight} style={{ fontWeight: weight }}>
            {weight} · 느긋이가 오늘도 가계부를 챙겨요 0123456789
          </p>
        ))}
      </div>
    </Section>
  );
}

function Controls() {
  const [tab, setTab] = useState<Tab>('chat');
  const [toggle, setToggle] = useState(true);
  const [clicks, setClicks] = useState(0);
  const [dialogOpen, setDialogOpen] = useState(false);

  return (
    <Section title="컨트롤">
      <div className="gallery__row">
        <Button onClick={() => setClicks((n) => n + 1)}>눌러 보기 {clicks}</Button>
        <Button variant="weak">약한 버튼</Button>
        <Button busy>저장</Button>
        <Button variant="weak" busy>
          저장
        </Button>
        <Button disabled>꺼진 버튼</Button>
      </div>
      <div className="gallery__row">
        <ChipTabs label="창 탭" tabs={TABS} selected={tab} onSelect={setTab} />
        <Chip active={toggle} onClick={() => setToggle((on) => !on)}>
          자동 저장
        </Chip>
        <Chip>추천 질문</Chip>
        <Chip>닫기</Chip>
        <Tag>나중에</Tag>
        <Tag tone="danger">초과</Tag>
      </div>
      <div className="gallery__fields">
        <Field label="이메일" type="email" placeholder="name@example.com" />
        <Field label="비밀번호" type="password" placeholder="6자 이상" error="비밀번호가 맞지 않아요" />
        <FieldFrame label="분류">
          {(control) => (
            <select {...control}>
              <option>식비</option>
              <option>교통</option>
            </select>
          )}
        </FieldFrame>
      </div>
      <ErrorLine>리포트를 불러오지 못했어요: 네트워크 오류</ErrorLine>
      <LoadingLine />
      <div className="gallery__row gallery__row--start">
        <div className="dialog gallery__dialog" role="group" aria-label="대화 상자 모양">
          <DialogPanel title="종목 찾기" onClose={() => undefined}>
            <div className="dialog__row">
              <Field label="수량" inputMode="decimal" defaultValue="3" />
              <Field label="가격" inputMode="decimal" defaultValue="71,200" />
            </div>
            <div className="dialog__results">
              <button type="button" className="dialog__result is-active">
                삼성전자
                <small>005930 · KOSPI</small>
              </button>
              <button type="button" className="dialog__result">
                Apple
                <small>AAPL · NASDAQ</small>
              </button>
            </div>
            <Button>기록하기</Button>
          </DialogPanel>
        </div>
        <Button variant="weak" onClick={() => setDialogOpen(true)}>
          대화 상자 열기
        </Button>
      </div>
      {dialogOpen ? (
        <OverlayDialog title="느긋이가 기억하는 것" onClose={() => setDialogOpen(false)}>
          <Field label="메모" placeholder="무엇을 기억할까요?" />
          <p className="interest__empty">바깥을 누르거나 Esc를 누르면 닫혀요.</p>
        </OverlayDialog>
      ) : null}
    </Section>
  );
}

function Frames() {
  return (
    <Section title="틀">
      <div className="gallery__grid">
        <SectionCard title="가계부" meta="예산 112%" metaClassName="is-up" sum="이번 달 1,284,000원 썼어요">
          <p className="interest__sum">
            어제보다 <span className={changeClass(-3)}>-3.2%</span>
          </p>
        </SectionCard>
        <SectionCard title="운동" meta="이번 주" empty="아직 기록이 없어요. 느긋이한테 말로 알려 주세요" />
        <Stat label="평가금액" value={moneyText(12_345_678.4)} />
        <Stat label="평가손익" value={moneyText(351_200)} small="+2.93%" valueClassName={changeClass(351_200)} />
        <Stat label="오늘" value={moneyText(-48_100)} small="-0.4%" valueClassName={changeClass(-48_100)} />
      </div>
      <div className="gallery__stage">
        <PageFrame title="페이지 제목" sub="부제는 보조 글자색이에요">
          <div className="card">카드 안의 내용</div>
        </PageFrame>
      </div>
      <div className="gallery__stage gallery__stage--short">
        <CenterPage
          art={<PictureBoundary><Mascot look={{ mode: 'casual', expression: 'suspicious' }} size={120} /></PictureBoundary>}
          title="처음 왔구나? 폰 앱에서 먼저 인사하고 와"
          sub="가운데 정렬된 화면이에요"
          actions={
            <>
              <Button>폰에서 다 했어요</Button>
              <Button variant="weak">로그아웃</Button>
            </>
          }
        />
      </div>
    </Section>
  );
}

function Pictures() {
  return (
    <Section title="느긋이">
      <div className="gallery__pictures">
        {PICTURE_NAMES.map((name) => (
          <figure key={name} className="card gallery__picture">
            <PictureBoundary>
              <Mascot name={name} size={180} />
              <div className="gallery__avatars">
                <Mascot name={name} variant="avatar" size={72} />
                <Mascot name={name} variant="avatar" size={36} />
              </div>
            </PictureBoundary>
            <figcaption>
              <code>{name}</code>
              <span className="gallery__value">
                {FACE_CENTRES[name].x} · {FACE_CENTRES[name].y}
              </span>
            </figcaption>
          </figure>
        ))}
      </div>
    </Section>
  );
}

export function Gallery() {
  return (
    <PageFrame wide title="느긋살이 갤러리" sub="토큰, 공용 컨트롤과 틀, 느긋이 그림을 한눈에 봐요">
      <Tokens />
      <Type />
      <Controls />
      <Frames />
      <Pictures />
    </PageFrame>
  );
}
