import { PageFrame } from './frames';
import { Mascot } from './Mascot';
import { Tag } from './Tag';

// The community page is promised, not built: the sleeping mascot says so.
export default function ComingLater() {
  return (
    <PageFrame title="커뮤니티">
      <div className="coming-later">
        <Mascot look={{ mode: 'casual', expression: 'sleeping' }} size={220} />
        <p className="coming-later__text">다른 느긋러들이랑 기록을 나누는 공간이에요</p>
        <Tag>나중에</Tag>
      </div>
    </PageFrame>
  );
}
