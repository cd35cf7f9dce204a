import { CenterPage } from './frames';
import { Mascot } from './Mascot';
import { startScreens } from './start';

startScreens(<CenterPage art={<Mascot name="master" size={220} />} title="느긋살이" />);
